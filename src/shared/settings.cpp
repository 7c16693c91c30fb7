// Settings lookup: key=value lines, plain or scrambled.
#include "shared/shared.h"

Text SettingLine(const Text& stored) {
  Text line = CodeAt(stored, 1) == '_' ? ScrambleText(stored, -1) : stored;
  return TrimRight(TrimLeft(line));
}

bool LineSets(const Text& line, const Text& key, Text& value) {
  Text wanted = Lower(key) + Text("=");
  int32_t length = Length(wanted);
  if (Lower(Mid(line, 1, length)) != wanted) return false;
  value = Mid(line, length + 1);
  return true;
}

Text GetSetting(const Text& path, const Text& key) {
  int32_t number = FreeFileNumber();

  // Only makes sure the file exists; a file that cannot be created stays
  // missing, and the reading open below then fails too.
  OpenText(number, path, ForAppending);
  CloseText(number);

  // A number whose open failed reports the end at once, so a file that can be
  // neither created nor read gives the empty text.
  OpenText(number, path, ForReading);
  Text result;
  while (!AtEnd(number)) {
    if (LineSets(SettingLine(ReadLine(number)), key, result)) break;
  }
  CloseText(number);
  return result;
}
