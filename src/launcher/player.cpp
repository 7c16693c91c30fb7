// Player choice by the file's extension, and its start.
#include "launcher/launcher.h"

namespace {

struct PlayerRow {
  const char* extensions[3];  // any one found in the lower-cased tail picks the row
  const char* settingsKey;
  const char* titleMarker;
};

// Tested in this order; the first row that matches wins, so ".rm" beats ".mp3".
const PlayerRow PlayerTable[] = {
    {{".ra", ".rm", ".swf"}, "RealPlayerPath", "RealPlayer:"},
    {{".mp3", nullptr, nullptr}, "WinAmpPath", "Winamp"},
};

const char* const SettingsFile = "..\\orv.cnf";
const char* const DefaultCommand = "mplayer /play /close ";

const PlayerRow* ChoosePlayer(const Text& loweredTail) {
  for (const PlayerRow& row : PlayerTable) {
    for (const char* extension : row.extensions) {
      if (extension && Find(1, loweredTail, extension) != 0) return &row;
    }
  }
  return nullptr;  // the default player: no settings lookup at all
}

}  // namespace

Text LaunchPlayer() {
  Text tail = CommandTail();
  Text loweredTail = Lower(tail);
  const PlayerRow* row = ChoosePlayer(loweredTail);
  Text marker = row ? Text(row->titleMarker) : Text();

  Text prefix;
  bool quoted = false;
  if (row) {
    prefix = GetSetting(SettingsFile, row->settingsKey);
    if (!prefix.Empty()) {
      quoted = marker == Text("Winamp");
      prefix.Append(' ');
      if (quoted) prefix.Append('"');
    }
  }
  if (prefix.Empty()) prefix = DefaultCommand;

  UINT show = Find(1, loweredTail, ".avi") != 0 ? SW_SHOWDEFAULT : SW_MINIMIZE;
  Text commandLine = prefix + tail;
  if (quoted) commandLine.Append('"');
  WinExec(commandLine.Arg(), show);

  // mplayer closes itself and is never watched; the test is case-sensitive on purpose.
  if (Find(1, prefix, "mplayer") == 0) WaitForPlayerWindow(marker);
  FocusOwnConsole();
  return marker;
}
