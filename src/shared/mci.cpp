// Media Control Interface commands on one file.
#include "shared/mci.h"

namespace {

// Enough for any number or mode word that a status command gives.
const UINT AnswerSize = 128;

}  // namespace

Text MciTarget(const Text& file) {
  return Text("\"") + file + Text("\"");
}

MCIERROR SendMci(const char* verb, const Text& target, const char* options, HWND notify, Text* answer) {
  Text command = Text(verb) + target + Text(options);
  char buffer[AnswerSize] = "";
  MCIERROR result = mciSendStringA(command.Arg(), answer ? buffer : nullptr, answer ? AnswerSize : 0, notify);
  if (answer) *answer = result == 0 ? TextFromBuffer(buffer) : Text();
  return result;
}
