// launcher: main flow, player choice and launch, player window watch and closer.
#pragma once

#include <cstdint>

#include "shared/shared.h"

int32_t LauncherMain();

// One outside player: what picks it, where its program is configured, how its command
// line is built and which of its windows are asked to close at the end.
struct PlayerRow {
  const char* extensions[3];  // any one found in the lower-cased tail picks the row
  const char* settingsKey;
  const char* titleMarker;   // watched for after the start, and closed first at the end
  const char* secondMarker;  // closed after the first, or null
  bool quotesFile;           // the file's name goes to a configured program in double quotes
};
// Starts the player for the command tail; gives its row, or null for the default player.
const PlayerRow* LaunchPlayer();

extern int32_t PlayerSeen;
void WaitForPlayerWindow(Text marker);
BOOL CALLBACK WatchEnumProc(HWND window, LPARAM value);

void ClosePlayerWindows(Text marker);
BOOL CALLBACK CloseEnumProc(HWND window, LPARAM value);
