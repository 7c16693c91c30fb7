// The names that MCI and the wave-sound call are given, and Media Control Interface commands on
// one file, for hushbox, launcher and the mplayer companion.
#pragma once

#include "services/services.h"

// The name the wave-sound call plays: a full path of MAX_PATH characters or more, which the
// platform's multimedia file layer refuses, goes as its short form where the volume keeps one
// (looked up without the trailing blanks and dots that the file system drops); every other
// name as it is.
Text WaveName(const Text& name);
// Where ".wav" stands in the lower-cased tail, anywhere in it, which sends the file to the
// wave-sound call; 0 for a tail that goes to a player or MCI.
int32_t WaveMarkAt(const Text& tail);
// The name MCI opens: without trailing blanks and dots (MCI picks the device by the extension,
// while the file system drops them from a name), a long full path as for the wave-sound call.
Text MciName(const Text& name);
// How the commands after the open name the device: the name in double quotes, exactly as given,
// so that the platform picks the device by the file; or, for a name holding '!', which MCI's
// command strings read as the end of a device name, the alias it is opened under.
Text MciTarget(const Text& name);
// Whether the name holds '!', so that it is opened by the open command's structure, not a string.
bool OpensByElement(const Text& name);
// Opens the named file under its target: "open " and the target, or for a name holding '!' the
// open command with the name as the element and the alias.
MCIERROR OpenMci(const Text& name);
// Sends VERB TARGET OPTIONS. With an answer, the command's return text lands there
// (empty when the command fails); a notify window gets the command's notification.
MCIERROR SendMci(const char* verb, const Text& target, const char* options = "", HWND notify = nullptr,
                 Text* answer = nullptr);
