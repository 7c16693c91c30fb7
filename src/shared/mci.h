// Media Control Interface commands on one file, for hushbox and the mplayer companion.
#pragma once

#include "services/services.h"

// The file's name in double quotes, exactly as given: without a device type or alias
// the platform picks the device by the file, and the quoted name then names the device
// in later commands.
Text MciTarget(const Text& file);
// Sends VERB TARGET OPTIONS. With an answer, the command's return text lands there
// (empty when the command fails); a notify window gets the command's notification.
MCIERROR SendMci(const char* verb, const Text& target, const char* options = "", HWND notify = nullptr,
                 Text* answer = nullptr);
