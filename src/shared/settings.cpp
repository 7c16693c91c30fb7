// Settings lookup: key=value lines, plain or scrambled.
#include "shared/shared.h"

Text SettingLine(const Text& stored) {
  Text line = CodeAt(stored, 1) == ScrambleMark ? ScrambleText(stored, -1) : stored;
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
  // Only makes sure the file exists; a file that cannot be created stays
  // missing, and the reading open then fails too.
  int32_t number = FreeFileNumber();
  OpenText(number, path, ForAppending);
  CloseText(number);
  return FindSetting(path, key);
}

Text FindSetting(const Text& path, const Text& key, int32_t* line) {
  int32_t number = FreeFileNumber();
  // A number whose open failed reports the end at once, so a file that can be
  // neither created nor read gives the empty text.
  OpenText(number, path, ForReading);
  Text result;
  int32_t found = 0;
  for (int32_t read = 1; !AtEnd(number); ++read) {
    Text stored = ReadLine(number);
    if (LineSets(SettingLine(read == 1 ? WithoutByteOrderMark(stored) : stored), key, result)) {
      found = read;
      break;
    }
  }
  CloseText(number);
  if (line) *line = found;
  return SettingValue(result);
}

// A name without ".exe" is tried with it too.
bool NamesProgram(const Text& path) {
  return IsFile(path) || IsFile(path + Text(".exe"));
}

// Unquoted, a path with blanks is tried piece by piece by the process start ("D:\My.exe"
// first for "D:\My Tools\amp.exe"). A value with quotes of its own, or that names no file
// as a whole (a program with arguments, say), is left as written.
Text PlayerProgram(const Text& path) {
  bool quote = Find(1, path, " ") != 0 && Find(1, path, "\"") == 0 && NamesProgram(path);
  return quote ? Text("\"") + path + Text("\"") : path;
}
