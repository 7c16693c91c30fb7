// Player choice by the file's extension, and its start.
#include "launcher/launcher.h"

namespace {

const char* const DefaultCommand = "mplayer /play /close ";

// While the caller's environment holds this variable, the process start leaves the current
// folder out of its search for the program. That folder holds the script, and whoever made
// the script may have put a program of the player's name beside it.
const char* const NoCurrentFolderVariable = "NoDefaultCurrentDirectoryInExePath";
// As long as the system's own start of a program waits for it to take input.
const DWORD InputIdleMs = 30000;

const PlayerRow* ChoosePlayer(const Text& loweredTail) {
  for (const PlayerRow& row : PlayerTable) {
    for (const char* extension : row.extensions) {
      if (extension && Find(1, loweredTail, extension) != 0) return &row;
    }
  }
  return nullptr;  // the default player: no settings lookup at all
}

// Starts the command line as WinExec would (the program found by the line's first part, the show
// value through the start-up information, a wait until the player takes input, never for its
// end), with the current folder out of the search and the player's environment as it was before.
// The wide start takes every name as written, whatever the program's code page.
void StartPlayer(const Text& commandLine, UINT show) {
  // The call may write into the line: the wide copy is this function's own, never empty.
  WideArg line(commandLine);
  if (!line.Arg()) return;
  // Taken before the variable is set, in its wide form, which holds every name exactly.
  // Without it the player gets the variable too, which changes nothing but its own searches.
  LPWCH environment = GetEnvironmentStringsW();
  SetEnvironmentVariableA(NoCurrentFolderVariable, "1");
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = (WORD)show;
  PROCESS_INFORMATION started = {};
  if (CreateProcessW(nullptr, line.Arg(), nullptr, nullptr, FALSE,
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
  Text loweredTail = Lower(tail);
  const PlayerRow* row = ChoosePlayer(loweredTail);

  Text programPart;
  bool quoted = false;
  if (row) {
    programPart = GetSetting(SettingsFile, row->settingsKey);
    if (!programPart.Empty()) {
      quoted = row->quotesFile;
      programPart = PlayerProgram(programPart);
      programPart.Append(' ');
      if (quoted) programPart.Append('"');
    }
  }
  if (programPart.Empty()) programPart = DefaultCommand;

  UINT show = Find(1, loweredTail, ".avi") != 0 ? SW_SHOWDEFAULT : SW_MINIMIZE;
  Text commandLine = programPart + tail;
  if (quoted) commandLine.Append('"');
  StartPlayer(commandLine, show);

  // mplayer closes itself and is never watched, and without a row the program part is mplayer's;
  // the test is case-sensitive on purpose.
  if (Find(1, programPart, "mplayer") == 0) WaitForPlayerWindow(row->titleMarker);
  FocusOwnConsole();
  return row;
}
