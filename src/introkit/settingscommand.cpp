// introkit settings [FILE]: which lines of a settings file set the players'
// paths, read line by line as GetSetting reads them; a missing file stays
// missing.
#include "introkit/kit.h"

static const char* const Keys[] = {"RealPlayerPath", "WinAmpPath"};
static const int32_t KeyCount = 2;
static const int32_t LongestKeyPart = 40;

// Edits (a byte added, dropped, changed, or two neighbours swapped) that turn
// one key into the other; far keys count as far.
static int32_t Distance(const Text& a, const Text& b) {
  int32_t n = Length(a), m = Length(b);
  if (n > LongestKeyPart || m > LongestKeyPart) return LongestKeyPart;
  int32_t d[LongestKeyPart + 1][LongestKeyPart + 1];
  for (int32_t i = 0; i <= n; ++i) d[i][0] = i;
  for (int32_t j = 0; j <= m; ++j) d[0][j] = j;
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t j = 1; j <= m; ++j) {
      int32_t best = d[i - 1][j - 1] + (a.At(i - 1) == b.At(j - 1) ? 0 : 1);
      if (d[i - 1][j] + 1 < best) best = d[i - 1][j] + 1;
      if (d[i][j - 1] + 1 < best) best = d[i][j - 1] + 1;
      if (i > 1 && j > 1 && a.At(i - 1) == b.At(j - 2) && a.At(i - 2) == b.At(j - 1) &&
          d[i - 2][j - 2] + 1 < best)
        best = d[i - 2][j - 2] + 1;
      d[i][j] = best;
    }
  }
  return d[n][m];
}

static Text Blankless(const Text& text) {
  int32_t first = 1, last = Length(text);
  while (first <= last && (CodeAt(text, first) == ' ' || CodeAt(text, first) == '\t')) ++first;
  while (last >= first && (CodeAt(text, last) == ' ' || CodeAt(text, last) == '\t')) --last;
  return Mid(text, first, last - first + 1);
}

static bool HasControlBytes(const Text& text) {
  for (int32_t i = 1; i <= Length(text); ++i) {
    int32_t code = CodeAt(text, i);
    if (code < 32 || code == 127) return true;
  }
  return false;
}

static void SayLine(Text& out, const char* kind, int32_t lineNumber, const Text& line) {
  Say(out, kind);
  Say(out, ": line ");
  out += DigitsOf((uint64_t)lineNumber);
  Say(out, " (");
  out += Quoted(line);
  Say(out, ")");
}

struct KeyWinner {
  int32_t line = 0;
  bool scrambled = false;
  Text shown, value;
  UINT convertedFrom = 0;
};

int32_t SettingsReport(const Text& name, Text& out) {
  int32_t number = FreeFileNumber();
  OpenText(number, name, ForReading);
  if (!IsOpen(number)) {
    out += Text("Error: ") + Quoted(name) +
           Text(
               " cannot be opened (missing, or held open by another program); launcher would create it empty "
               "where it is missing, and find no player paths.\r\n");
    return KitRefused;
  }
  KeyWinner winners[KeyCount];
  Text notes;
  int32_t lineNumber = 0;
  while (!AtEnd(number)) {
    Text stored = ReadLine(number);
    if (++lineNumber == 1) stored = WithoutByteOrderMark(stored);
    bool scrambled = CodeAt(stored, 1) == ScrambleMark;
    Text line = SettingLine(stored);
    if (scrambled && HasControlBytes(line)) {
      SayLine(notes, "Warning", lineNumber, line);
      Say(notes,
          " is scrambled and unscrambles to control characters: it was scrambled by another rule, or changed "
          "since; write it again with introkit scramble.\r\n");
    }
    int32_t equals = Find(1, line, Text("="));
    Text keyPart = Blankless(Mid(line, 1, equals - 1));
    for (int32_t k = 0; k < KeyCount; ++k) {
      Text key(Keys[k]), value;
      KeyWinner& winner = winners[k];
      if (LineSets(line, key, value)) {
        if (winner.line == 0) {
          winner.line = lineNumber;
          winner.scrambled = scrambled;
          winner.shown = line;
          winner.value = SettingValue(value, &winner.convertedFrom);
        } else {
          SayLine(notes, "Note", lineNumber, line);
          notes += Text(" sets ") + key + Text(" too, but line ") + DigitsOf((uint64_t)winner.line) +
                   Text(" comes first and wins.\r\n");
        }
        continue;
      }
      if (equals == 0) continue;
      if (Lower(keyPart) == Lower(key)) {
        SayLine(notes, "Warning", lineNumber, line);
        notes += Text(" does not set ") + key +
                 Text(
                     ": the \"=\" must follow the key at once, and only blanks, not tabs, may stand before "
                     "the key.\r\n");
      } else if (Distance(Lower(keyPart), Lower(key)) <= 2) {
        SayLine(notes, "Warning", lineNumber, line);
        notes += Text(" does not set ") + key + Text(": ") + Quoted(keyPart) + Text(" is not the key ") +
                 Quoted(key) + Text(".\r\n");
      }
    }
  }
  CloseText(number);

  Say(out, "Settings file ");
  out += Quoted(name);
  Say(out, ", as launcher reads it:\r\n");
  for (int32_t k = 0; k < KeyCount; ++k) {
    const KeyWinner& winner = winners[k];
    Text key(Keys[k]);
    out += key + Text(": ");
    if (winner.line == 0) {
      Say(out, "no line sets it, so launcher starts mplayer in its place.\r\n");
      continue;
    }
    out += Text("line ") + DigitsOf((uint64_t)winner.line) + Text(" wins (");
    if (winner.scrambled) Say(out, "scrambled, ");
    out += Text("reads ") + Quoted(winner.shown) + Text(")");
    if (winner.value.Empty()) {
      Say(out, ", but its value is empty, so launcher starts mplayer in its place.\r\n");
      continue;
    }
    out += Text("; the value is ") + Quoted(winner.value) + Text(".\r\n");
    if (winner.convertedFrom != 0)
      notes += Text("Note: ") + key + Text(" is not UTF-8; launcher reads it in code page ") +
               DigitsOf(winner.convertedFrom) + Text(".\r\n");
    if (!Find(1, winner.value, Text(" ")) || Find(1, winner.value, Text("\""))) continue;
    Text where = Text(" (line ") + DigitsOf((uint64_t)winner.line) + Text(")");
    if (PlayerProgram(winner.value) != winner.value) {
      notes += Text("Note: the value of ") + key + where +
               Text(" holds blanks and names an existing file, so launcher sets it in double quotes.\r\n");
    } else {
      notes +=
          Text("Warning: the value of ") + key + where +
          Text(
              " holds blanks and no quotes, and names no file here, so launcher uses it as written and the "
              "system breaks the player's command line at the first blank; if it is one path, write it "
              "in double quotes: ") +
          key + Text("=\"") + winner.value + Text("\".\r\n");
    }
  }
  out += notes;
  return KitDone;
}

int32_t SettingsCommand(int32_t count, const char* const* arguments, Text& out, Text& message) {
  if (count > 1) {
    Say(message, "introkit: settings takes at most one FILE.\r\n");
    return KitUsage;
  }
  return SettingsReport(Text(count == 1 ? arguments[0] : "..\\orv.cnf"), out);
}
