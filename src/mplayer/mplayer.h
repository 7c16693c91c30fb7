// mplayer: the companion that plays launcher's default row through the Media Control Interface.
#pragma once

#include <cstdint>

#include "shared/shared.h"

// Plays the file of a "/play /close FILE" tail to its end; 0 when it played, 1 when it could
// not be opened or played.
int32_t MediaPlayerMain();
// The companion reads no keys and sets no colours, so it changes nothing in the console: it
// shares launcher's and may end after it, when putting back what it found there would bring
// back launcher's raw input.
constexpr ConsoleUse MediaPlayerConsoleUse = OnlyPrints;
// One enclosing pair of quotes off the name, as cmd's completion writes a name with a blank.
Text Unquoted(const Text& name);
// The name the companion opens for its tail: the switches and one enclosing pair of quotes off.
// The switches it finds are noted for the run.
Text CompanionMediaName(const Text& tail);
