// The outside players that launcher starts, and the file that configures them; introkit
// reads the same rows.
#include "shared/shared.h"

const char* const SettingsFile = "..\\orv.cnf";

// Winamp shows the playing file in a window of its own.
const PlayerRow PlayerTable[PlayerCount] = {
    {{".ra", ".rm", ".swf"}, "RealPlayerPath", "RealPlayer:", nullptr, false},
    {{".mp3", nullptr, nullptr}, "WinAmpPath", "Winamp", "(playing)", true},
};
