// Settings lookup: key=value lines, plain or scrambled.
#include "shared/shared.h"

Text GetSetting(const Text& path, const Text& key) {
  int32_t number = FreeFileNumber();
  Text wanted = Lower(key) + Text("=");
  int32_t length = Length(wanted);

  // Only makes sure the file exists; a file that cannot be created stays
  // missing, and the reading open below then fails too.
  OpenText(number, path, ForAppending);
  CloseText(number);

  // A number whose open failed reports the end at once, so a file that can be
  // neither created nor read gives the empty text.
  OpenText(number, path, ForReading);
  Text result;
  while (!AtEnd(number)) {
    Text line = ReadLine(number);
    if (CodeAt(line, 1) == '_') line = ScrambleText(line, -1);
    line = TrimRight(TrimLeft(line));
    if (Lower(Mid(line, 1, length)) == wanted) {
      result = Mid(line, length + 1);
      break;
    }
  }
  CloseText(number);
  return result;
}
