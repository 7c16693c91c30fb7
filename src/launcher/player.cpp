// Player choice by the file's extension, and its start.
#include "launcher/launcher.h"

namespace {

// While the caller's environment holds this variable, the process start leaves the current
// folder out of its search for the program. That folder holds the script, and whoever made
// the script may have put a program of the player's name beside it.
const char* const NoCurrentFolderVariable = "NoDefaultCurrentDirectoryInExePath";
// As long as the system's own start of a program waits for it to take input.
const DWORD InputIdleMs = 30000;

// Starts the command line as WinExec would, with the current folder out of the search and
// the player's environment as it was before.
void StartPlayer(Text commandLine, UINT show) {
  // Taken before the variable is set, in its wide form, which holds every name exactly.
  // Without it the player gets the variable too, which changes nothing but its own searches.
  LPWCH environment = GetEnvironmentStringsW();
  SetEnvironmentVariableA(NoCurrentFolderVariable, "1");
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = (WORD)show;
  PROCESS_INFORMATION started = {};
  // The call may write into the line; commandLine is this function's own copy, never empty.
  if (CreateProcessA(nullptr, (LPSTR)commandLine.Bytes(), nullptr, nullptr, FALSE,
                     environment ? CREATE_UNICODE_ENVIRONMENT : 0, environment, nullptr, &startup,
                     &started)) {
    WaitForInputIdle(started.hProcess, InputIdleMs);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
  }
  if (environment) FreeEnvironmentStringsW(environment);
}

}  // namespace

const PlayerRow* LaunchPlayer() {
  Text tail = CommandTail();
  const PlayerRow* row = ChoosePlayer(Lower(tail));
  PlayerStart start = PlayerCommand(tail, row, row ? GetSetting(SettingsFile, row->settingsKey) : Text());
  StartPlayer(start.commandLine, start.show);
  if (start.watched) WaitForPlayerWindow(row->titleMarker);
  FocusOwnConsole();
  return row;
}
