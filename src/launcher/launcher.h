// launcher: main flow, player choice and launch, player window watch and closer.
#pragma once

#include <cstdint>

#include "shared/shared.h"

int32_t LauncherMain();

// Starts the player for the command tail; gives its row, or null for the default player.
const PlayerRow* LaunchPlayer();

extern int32_t PlayerSeen;
void WaitForPlayerWindow(Text marker);
BOOL CALLBACK WatchEnumProc(HWND window, LPARAM value);

void ClosePlayerWindows(Text marker);
BOOL CALLBACK CloseEnumProc(HWND window, LPARAM value);
