// The outside players that launcher starts, and the file that configures them; introkit
// reads the same rows.
#include "shared/shared.h"

const char* const SettingsFile = "..\\orv.cnf";

// Winamp shows the playing file in a window of its own.
const PlayerRow PlayerTable[PlayerCount] = {
    {{".ra", ".rm", ".swf"}, "RealPlayerPath", "RealPlayer:", nullptr, false},
    {{".mp3", nullptr, nullptr}, "WinAmpPath", "Winamp", "(playing)", true},
};

const char* const DefaultCommand = "mplayer /play /close ";

const PlayerRow* ChoosePlayer(const Text& loweredTail, const char** extension) {
  for (const PlayerRow& row : PlayerTable) {
    for (const char* found : row.extensions) {
      if (found && Find(1, loweredTail, found) != 0) {
        if (extension) *extension = found;
        return &row;
      }
    }
  }
  return nullptr;
}

PlayerStart PlayerCommand(const Text& tail, const PlayerRow* row, const Text& configured) {
  PlayerStart start;
  start.fileQuoted = false;
  if (row && !configured.Empty()) {
    start.fileQuoted = row->quotesFile;
    start.programPart = PlayerProgram(configured);
    start.programPart.Append(' ');
    if (start.fileQuoted) start.programPart.Append('"');
  }
  if (start.programPart.Empty()) start.programPart = DefaultCommand;
  start.show = Find(1, Lower(tail), ".avi") != 0 ? SW_SHOWDEFAULT : SW_MINIMIZE;
  start.commandLine = start.programPart + tail;
  if (start.fileQuoted) start.commandLine.Append('"');
  // mplayer closes itself and is never watched, and without a row the program part is mplayer's;
  // the test is case-sensitive on purpose.
  start.watched = Find(1, start.programPart, "mplayer") == 0;
  return start;
}
