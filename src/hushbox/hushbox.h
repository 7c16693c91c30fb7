// hushbox: plays its file through the Media Control Interface.
#pragma once

#include <cstdint>

#include "shared/shared.h"

int32_t MciPlayerMain();
void MciStart(Text target);
void MciStop(Text target);
