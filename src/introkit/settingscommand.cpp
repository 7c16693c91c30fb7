// introkit settings [FILE]: which lines of a settings file set the players'
// paths, read line by line as GetSetting reads them; a missing file stays
// missing.
#include "introkit/kit.h"

static const int32_t LongestKeyPart = 40;
// A shorter start of a key before an "=" is taken for some other word.
static const int32_t ShortestKeyStart = 3;
// A line that begins with it is one the writer switched off, as the release's own file does.
static const char SwitchedOff = '#';

// The edits (a byte added, dropped, changed, or two neighbours swapped) that turn one text
// into the other; texts longer than a key part count as far apart.
static int32_t EditsApart(const Text& a, const Text& b) {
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

// Unlike the lookup's trim, tabs go too: the part as a writer sees it.
static Text TrimBlanksAndTabs(const Text& text) {
  int32_t first = 1, last = Length(text);
  while (first <= last && (CodeAt(text, first) == ' ' || CodeAt(text, first) == '\t')) ++first;
  while (last >= first && (CodeAt(text, last) == ' ' || CodeAt(text, last) == '\t')) --last;
  return Mid(text, first, last - first + 1);
}

// Control bytes other than the tab, which a value may hold.
static bool HasControlBytes(const Text& text) {
  for (int32_t i = 1; i <= Length(text); ++i) {
    int32_t code = CodeAt(text, i);
    if ((code < 32 && code != '\t') || code == 127) return true;
  }
  return false;
}

// What a line does, or looks meant to do, for one key.
enum class KeyUse { Unrelated, Sets, Spaced, Misspelt, KeyStart, Colon };

static KeyUse KeyUseOf(const Text& line, const Text& key, Text& value) {
  if (LineSets(line, key, value)) return KeyUse::Sets;
  int32_t equals = Find(1, line, Text("="));
  int32_t colon = Find(1, line, Text(":"));
  Text lowerKey = Lower(key);
  if (colon != 0 && (equals == 0 || colon < equals)) {
    return Lower(TrimBlanksAndTabs(Mid(line, 1, colon - 1))) == lowerKey ? KeyUse::Colon : KeyUse::Unrelated;
  }
  if (equals == 0) return KeyUse::Unrelated;
  Text keyPart = Lower(TrimBlanksAndTabs(Mid(line, 1, equals - 1)));
  if (keyPart == lowerKey) return KeyUse::Spaced;
  if (EditsApart(keyPart, lowerKey) <= 2) return KeyUse::Misspelt;
  if (Length(keyPart) >= ShortestKeyStart && Mid(lowerKey, 1, Length(keyPart)) == keyPart)
    return KeyUse::KeyStart;
  return KeyUse::Unrelated;
}

static Text LineShown(int32_t lineNumber, const Text& line) {
  return Text("line ") + DigitsOf((uint64_t)lineNumber) + Text(" (") + Quoted(line) + Text(")");
}

static Text KeyPartOf(const Text& line) {
  return TrimBlanksAndTabs(Mid(line, 1, Find(1, line, Text("=")) - 1));
}

// What one key makes of one line: the line that wins it, or what is said of the line.
static void ReadKeyUse(int32_t lineNumber, const Text& line, bool scrambled, int32_t k,
                       SettingsFacts& facts) {
  Text key(PlayerTable[k].settingsKey), value;
  KeyWinner& winner = facts.winners[k];
  Text shown = LineShown(lineNumber, line);
  Text missed = shown + Text(" does not set ") + key + Text(": ");
  switch (KeyUseOf(line, key, value)) {
    case KeyUse::Unrelated:
      break;
    case KeyUse::Sets:
      if (winner.line == 0) {
        winner.line = lineNumber;
        winner.scrambled = scrambled;
        winner.value = SettingValue(value, &winner.convertedFrom);
        // The line as launcher reads it, converted as its value is: a row of converted and
        // unconverted bytes would be valid in neither encoding.
        winner.shown = winner.convertedFrom ? SettingValue(line) : line;
      } else {
        SayNote(facts.lineFindings, shown + Text(" sets ") + key + Text(" too, but line ") +
                                        DigitsOf((uint64_t)winner.line) + Text(" comes first and wins."));
      }
      break;
    case KeyUse::Spaced:
      SayWarning(facts.lineFindings,
                 missed + Text("the \"=\" must follow the key at once, and only blanks, not "
                               "tabs, may stand before the key."));
      break;
    case KeyUse::Misspelt:
      SayWarning(facts.lineFindings,
                 missed + Quoted(KeyPartOf(line)) + Text(" is not the key ") + Quoted(key) + Text("."));
      break;
    case KeyUse::KeyStart:
      SayWarning(facts.lineFindings, missed + Quoted(KeyPartOf(line)) +
                                         Text(" is only the start of the key ") + Quoted(key) + Text("."));
      break;
    case KeyUse::Colon:
      SayWarning(facts.lineFindings, missed + Text("the key must be followed by \"=\", not by \":\"."));
      break;
  }
}

static bool SwitchedOffKeyLine(const Text& line) {
  if (CodeAt(line, 1) != SwitchedOff) return false;
  Text rest = TrimLeft(Mid(line, 2)), value;
  for (const PlayerRow& row : PlayerTable) {
    if (KeyUseOf(rest, Text(row.settingsKey), value) != KeyUse::Unrelated) return true;
  }
  return false;
}

SettingsFacts ReadSettings(const Text& name) {
  SettingsFacts facts;
  int32_t number = FreeFileNumber();
  OpenText(number, name, ForReading);
  facts.opened = IsOpen(number);
  if (!facts.opened) return facts;
  int32_t lineNumber = 0;
  while (!AtEnd(number)) {
    Text stored = ReadLine(number);
    ++lineNumber;
    if (lineNumber == 1) {
      facts.utf8Mark = StartsWithMark(stored.Bytes(), stored.Size(), Utf8Mark);
      facts.utf16 = StartsWithMark(stored.Bytes(), stored.Size(), Utf16LittleEndianMark) ||
                    StartsWithMark(stored.Bytes(), stored.Size(), Utf16BigEndianMark);
      stored = WithoutByteOrderMark(stored);
    }
    bool scrambled = CodeAt(stored, 1) == ScrambleMark;
    Text line = SettingLine(stored);
    // A scrambled line may hold a line feed of its own; one whose text comes out garbled
    // holds the next line too.
    bool lineFeed = Find(1, stored, Text("\n")) != 0 && (!scrambled || HasControlBytes(line));
    if (lineFeed && !facts.utf16) AddLine(facts.lineFeeds, lineNumber);
    if (scrambled && !lineFeed && HasControlBytes(line))
      SayWarning(facts.lineFindings,
                 LineShown(lineNumber, line) +
                     Text(" is scrambled and unscrambles to control characters: it was scrambled by another "
                          "rule, or changed since; write it again with introkit scramble."));
    if (SwitchedOffKeyLine(line)) {
      SayNote(facts.lineFindings, LineShown(lineNumber, line) + Text(" is switched off by the \"") +
                                      CharOf(SwitchedOff) +
                                      Text("\" in front; take it away to use the line."));
      continue;
    }
    for (int32_t k = 0; k < PlayerCount; ++k) ReadKeyUse(lineNumber, line, scrambled, k, facts);
  }
  CloseText(number);
  return facts;
}

// ---- The report.

void SettingsFigures(const Text& name, const SettingsFacts& facts, Text& out) {
  Say(out, "Settings file ");
  out += Quoted(name);
  Say(out, ", as launcher reads it:\r\n");
  for (int32_t k = 0; k < PlayerCount; ++k) {
    const KeyWinner& winner = facts.winners[k];
    out += Text(PlayerTable[k].settingsKey) + Text(": ");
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
  }
}

// A value with blanks and no quotes of its own is quoted by launcher only where it names a file.
static void SayValueQuoting(const Text& key, const KeyWinner& winner, Findings& findings) {
  if (winner.value.Empty() || !Find(1, winner.value, Text(" ")) || Find(1, winner.value, Text("\""))) return;
  Text where = Text("the value of ") + key + Text(" (line ") + DigitsOf((uint64_t)winner.line) + Text(")");
  if (PlayerProgram(winner.value) != winner.value) {
    SayNote(findings,
            where + Text(" holds blanks and names an existing file, so launcher sets it in double quotes."));
  } else {
    SayWarning(findings,
               where +
                   Text(" holds blanks and no quotes, and names no file here, so launcher uses it as "
                        "written and the system breaks the player's command line at the first blank; if "
                        "it is one path, write it in double quotes: ") +
                   key + Text("=\"") + winner.value + Text("\"."));
  }
}

void SettingsWarnings(const SettingsFacts& facts, Findings& findings) {
  if (facts.utf8Mark)
    SayNote(findings, Text("the file begins with a UTF-8 byte-order mark, as Notepad saves UTF-8."));
  findings.lines += facts.lineFindings.lines;
  findings.errors += facts.lineFindings.errors;
  findings.warnings += facts.lineFindings.warnings;
  findings.notes += facts.lineFindings.notes;
  for (int32_t k = 0; k < PlayerCount; ++k) {
    SayValueQuoting(Text(PlayerTable[k].settingsKey), facts.winners[k], findings);
    if (facts.winners[k].convertedFrom != 0)
      SayNote(findings, Text(PlayerTable[k].settingsKey) +
                            Text(" is not UTF-8; launcher reads it in code page ") +
                            DigitsOf(facts.winners[k].convertedFrom) + Text("."));
  }
}

void SettingsErrors(const SettingsFacts& facts, Findings& findings) {
  if (facts.utf16)
    SayError(findings, Text("the file is UTF-16 (\"Unicode\" in Notepad), and launcher reads no key from it; "
                            "save it as ANSI or UTF-8."));
  if (facts.lineFeeds.count)
    SayError(findings,
             Text("a line feed without a carriage return (Unix line endings) stands in ") +
                 Listed(facts.lineFeeds) +
                 Text(": launcher ends a line only at CR LF or CR, so a value runs on into the lines "
                      "after it; write the file with CR LF line endings."));
}

int32_t SettingsReport(const Text& name, Text& out) {
  SettingsFacts facts = ReadSettings(name);
  if (!facts.opened) {
    out += Text("Error: ") + Quoted(name) +
           Text(
               " cannot be opened (missing, or held open by another program); launcher would create it empty "
               "where it is missing, and find no player paths.\r\n");
    return KitRefused;
  }
  SettingsFigures(name, facts, out);
  Findings findings;
  SettingsWarnings(facts, findings);
  SettingsErrors(facts, findings);
  out += findings.lines;
  if (findings.errors == 0) return KitDone;
  out += Text("The settings file holds ") + CountOf(findings.errors, "error", "errors") + Text(".\r\n");
  return KitRefused;
}

int32_t SettingsCommand(int32_t count, const char* const* arguments, Text& out, Text& message) {
  if (count > 1) {
    Say(message, "introkit: settings takes at most one FILE.\r\n");
    return KitUsage;
  }
  return SettingsReport(Text(count == 1 ? arguments[0] : SettingsFile), out);
}
