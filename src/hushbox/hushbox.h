// hushbox: plays its file through the Media Control Interface.
#pragma once

#include <cstdint>

#include "shared/shared.h"

int32_t MciPlayerMain();
// Opens the named file and starts its play; MciStop closes it under its target.
void MciStart(const Text& name);
void MciStop(Text target);
