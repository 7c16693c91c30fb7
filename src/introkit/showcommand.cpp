// introkit show [SCRIPT]: the intro as the programs show it, from any script,
// with no media; the script stays byte for byte as it was.
#include "introkit/kit.h"

int32_t ShowCommand(int32_t count, const char* const* arguments, Text& out, Text& message) {
  if (count > 1) {
    Say(message, "introkit: show takes at most one SCRIPT.\r\n");
    return KitUsage;
  }
  Text name(count == 1 ? arguments[0] : ScriptName);
  // A script that does not open would only leave the closing key wait to see.
  int32_t number = FreeFileNumber();
  OpenText(number, name, ForReading);
  bool opens = IsOpen(number);
  CloseText(number);
  if (!opens) {
    out += Text("Error: ") + Quoted(name) +
           Text(" cannot be opened (missing, held open by another program, or unreadable).\r\n");
    return KitRefused;
  }

  PrepareConsole();
  SetColours(IntroForeground, IntroBackground);
  IntroRun run = PresentIntro(name, false);
  // introkit's own lines after the intro come in the console's colours and modes.
  RestoreConsole();

  if (!run.opened) {
    Say(out, "The script could not be opened for the intro; a run shows no text and writes no row.\r\n");
    return KitRefused;
  }
  if (!run.readWhole) {
    Say(out, "The reading failed part-way; a run shows only this much and leaves the script as it is.\r\n");
  } else {
    Say(out, "A run would replace the script with row ");
    out += DigitsOf((uint64_t)run.row);
    Say(out, "; this file is left as it was.\r\n");
  }
  return KitDone;
}
