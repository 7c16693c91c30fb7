// introkit scramble LINE: the stored form of a settings line.
#include "introkit/kit.h"

int32_t StoredForm(const Text& line, Text& stored, Text& message) {
  stored.Clear();
  message.Clear();
  if (CodeAt(line, 1) == ScrambleMark) {
    message +=
        Text("introkit: the line begins with ") + Quoted(CharOf(ScrambleMark)) +
        Text(
            ", the mark of a line that is scrambled already, so it has no stored form; a settings line "
            "begins with its key.\r\n");
    return KitRefused;
  }
  Text scrambled = ScrambleText(line, 1);
  for (int32_t position = 2; position <= Length(scrambled); ++position) {
    int32_t code = CodeAt(scrambled, position);
    if (code != 13 && code != TextEndByte) continue;
    Say(message, "introkit: the stored form of this line would hold the byte ");
    message += DigitsOf((uint64_t)code);
    Say(message,
        code == 13 ? " (carriage return), which ends a line" : " (end of file), which ends the data");
    Say(message, " when the settings file is read, in place of character ");
    message += DigitsOf((uint64_t)(position - 1));
    Say(message,
        " of the line; it is not printed. Add a blank at the start or the end of the line (the lookup "
        "ignores them, and every byte of the stored form changes) and try again.\r\n");
    return KitRefused;
  }
  stored = scrambled;
  return KitDone;
}

int32_t ScrambleCommand(int32_t count, const char* const* arguments, Text& out, Text& message) {
  if (count != 1) {
    Say(message, "introkit: scramble takes exactly one LINE; quote a line that holds blanks.\r\n");
    return KitUsage;
  }
  int32_t code = StoredForm(Text(arguments[0]), out, message);
  if (code == KitDone) Say(out, "\r\n");
  return code;
}
