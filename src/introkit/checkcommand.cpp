// introkit check [SCRIPT]: what a run of the programs will make of an intro
// script, read through the programs' own text files and left as it is.
#include "introkit/kit.h"

static const int32_t ConsoleColumns = 80;
static const int32_t ListedLines = 10;

static void AddLine(LineList& list, int32_t line) {
  if (list.count < ListedLines) {
    if (list.count) Say(list.numbers, ", ");
    list.numbers += DigitsOf((uint64_t)line);
  }
  ++list.count;
}

static Text Listed(const LineList& list) {
  Text text(list.count == 1 ? "line " : "lines ");
  text += list.numbers;
  if (list.count > ListedLines) {
    Say(text, " and ");
    text += DigitsOf((uint64_t)(list.count - ListedLines));
    Say(text, " more");
  }
  return text;
}

// The pauses of one text line, piece by piece as PrintPaced makes them.
static void AddPauses(const Text& line, int32_t lineNumber, ScriptFacts& facts) {
  bool beyond = false, negative = false;
  int32_t previous = 0;
  int32_t found;
  do {
    Text piece;
    found = NextPiece(line, previous, piece);
    int32_t units = PieceUnits(facts.pace, Length(piece));
    int32_t count = PieceCount(facts.calibration, facts.pace, Length(piece));
    if (count > 0)
      facts.iterations += count;
    else if (units < 0)
      negative = true;
    else if (count == INT32_MIN && units > 0)
      beyond = true;
    previous = found;
  } while (found != 0);
  if (beyond) AddLine(facts.beyondRange, lineNumber);
  if (negative) AddLine(facts.negative, lineNumber);
}

// Byte 26 ends the data wherever it stands; the text files hide where, so the
// bytes are looked at once more, for the report only.
static void FindMark(const Text& name, ScriptFacts& facts) {
  HANDLE handle = CreateFileA(name.Bytes(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
  char block[4096];
  int64_t offset = 0, mark = -1;
  DWORD got = 0;
  while (ReadFile(handle, block, sizeof block, &got, nullptr) && got > 0 && got <= sizeof block) {
    for (DWORD i = 0; mark < 0 && i < got; ++i) {
      if (block[i] == 26) mark = offset + i;
    }
    offset += got;
    if (mark >= 0 && offset > mark + 1) break;
  }
  CloseHandle(handle);
  if (mark >= 0 && offset > mark + 1) facts.markOffset = mark;
}

ScriptFacts ReadScript(const Text& name) {
  ScriptFacts facts;
  int32_t number = FreeFileNumber();
  OpenText(number, name, ForReading);
  facts.opened = IsOpen(number);
  if (!facts.opened) return facts;
  // As RunIntro reads them: a missing first or second line reads as empty.
  if (!AtEnd(number)) ++facts.lines;
  facts.paceLine = ReadLine(number);
  if (!AtEnd(number)) ++facts.lines;
  facts.calibrationLine = ReadLine(number);
  facts.pace = PaceOf(facts.paceLine);
  facts.calibration = CalibrationOf(facts.calibrationLine);
  int32_t linePause = LineCount(facts.calibration);
  facts.lineFeedBeforeText =
      Find(1, facts.paceLine, Text("\n")) || Find(1, facts.calibrationLine, Text("\n"));
  while (!AtEnd(number)) {
    Text line = ReadLine(number);
    int32_t lineNumber = ++facts.lines;
    if (Length(line) > ConsoleColumns) AddLine(facts.wide, lineNumber);
    if (Find(1, line, Text("\n"))) AddLine(facts.lineFeeds, lineNumber);
    AddPauses(line, lineNumber, facts);
    if (linePause > 0) facts.iterations += linePause;
  }
  CloseText(number);
  FindMark(name, facts);
  return facts;
}

static void SayError(Text& out, int32_t& errors, const Text& text) {
  Say(out, "Error: ");
  out += text;
  Say(out, "\r\n");
  ++errors;
}

static void SayWarning(Text& out, int32_t& warnings, const Text& text) {
  Say(out, "Warning: ");
  out += text;
  Say(out, "\r\n");
  ++warnings;
}

static Text MarkText(const ScriptFacts& facts) {
  Text text("a byte 26 (end of file) at offset ");
  text += DigitsOf((uint64_t)facts.markOffset);
  Say(text, " ends the data after ");
  text += DigitsOf((uint64_t)facts.lines);
  Say(text, facts.lines == 1 ? " line" : " lines");
  return text;
}

int32_t ScriptReport(const Text& name, const ScriptFacts& facts, long double iterationsPerSecond, Text& out) {
  int32_t errors = 0, warnings = 0;
  if (!facts.opened) {
    SayError(out, errors,
             Quoted(name) + Text(" cannot be opened (missing, held open by another program, or unreadable); "
                                 "the programs show no text and leave it as it is."));
    return KitRefused;
  }
  Say(out, "Script ");
  out += Quoted(name);
  Say(out, ", as the programs read it:\r\n");
  Say(out, "Pace (line 1, ");
  out += Quoted(facts.paceLine) + Text("): ") + RealText(facts.pace, 12);
  Say(out, " delay units a character.\r\nCalibration (line 2, ");
  out += Quoted(facts.calibrationLine) + Text("): ") + CalibrationText(facts.calibration);
  Say(out, ".\r\n");
  int32_t textLines = facts.lines > 2 ? facts.lines - 2 : 0;
  Text lastLines = Text("lines 3 to ") + DigitsOf((uint64_t)facts.lines);
  Say(out, "Text lines: ");
  if (textLines == 0) {
    Say(out, "none.\r\n");
  } else {
    out += DigitsOf((uint64_t)textLines);
    out += textLines == 1 ? Text(" (line 3).\r\n") : Text(" (") + lastLines + Text(").\r\n");
  }
  Say(out, "Estimated duration on this machine: ");
  if (facts.iterations <= 0) {
    Say(out, "no pauses, the text shows at once.\r\n");
  } else if (!(iterationsPerSecond > 0)) {
    Say(out, "unknown, the busy loop could not be timed.\r\n");
  } else {
    out += RealText(facts.iterations / iterationsPerSecond, 3);
    Say(out, " s of pauses (");
    out += WholeText(facts.iterations);
    Say(out, " BusyDelay iterations, at ");
    out += WholeText(iterationsPerSecond);
    Say(out, " a second here), and the console's own time on top.\r\n");
  }

  if (facts.wide.count)
    SayWarning(out, warnings,
               Text("lines wider than 80 columns wrap onto the next console row: ") + Listed(facts.wide) +
                   Text("."));
  if (facts.lineFeeds.count)
    SayWarning(out, warnings,
               Text("a line feed without a carriage return shows as a character, not as a line break: ") +
                   Listed(facts.lineFeeds) + Text("."));
  if (facts.beyondRange.count) {
    Text text("pieces whose pause needs more than 2147483647 iterations lose it and show at once");
    int32_t longest = facts.pace > 0 ? LongestPausedWord(facts.pace, facts.calibration) : 0;
    if (longest > 0)
      text += Text(" (words of more than ") + DigitsOf((uint64_t)longest) + Text(" characters)");
    SayWarning(out, warnings, text + Text(": ") + Listed(facts.beyondRange) + Text("."));
  }
  if (facts.negative.count)
    SayWarning(out, warnings,
               Text("pieces whose pace x length is negative in 32-bit arithmetic lose their pause: ") +
                   Listed(facts.negative) + Text("."));
  if (textLines > 0 && !LinePauseKept(facts.calibration))
    SayWarning(out, warnings,
               Text("the pause after each line would need ") +
                   RealText(LinePauseUnits * BusyIterationsPerUnit * facts.calibration, 12) +
                   Text(" iterations, more than 2147483647, so there is no pause after ") + lastLines +
                   Text("."));
  if (facts.markOffset >= 0 && facts.lines > 2)
    SayWarning(out, warnings, MarkText(facts) + Text("; the bytes after it are never shown."));

  bool causeFound = false;
  if (facts.lineFeedBeforeText) {
    SayError(
        out, errors,
        Text("the pace or calibration line holds a line feed without a carriage return (Unix line "
             "endings): the programs end a line only at CR LF or CR, so they read the lines around it as "
             "one; write the script with CR LF line endings."));
    causeFound = true;
  }
  if (facts.markOffset >= 0 && facts.lines <= 2) {
    SayError(out, errors, MarkText(facts) + Text(", before the text; the bytes after it are never read."));
    causeFound = true;
  }
  if (facts.lines >= 2 && !StartsWithNumber(facts.calibrationLine))
    SayError(out, errors,
             Text("the calibration line (line 2) is not a number, so it reads as 0 and the pauses are gone; "
                  "when it is meant as text, the calibration line is missing before it."));
  if (!causeFound && facts.lines < 2)
    SayError(out, errors, Text("there is no calibration line (line 2), so the script shows nothing."));
  else if (!causeFound && facts.lines == 2)
    SayError(out, errors, Text("there are no text lines (line 3 on), so the script shows nothing."));

  if (errors == 0) {
    Say(out, "The script is sound");
    if (warnings)
      out += Text(", with ") + DigitsOf((uint64_t)warnings) + Text(warnings == 1 ? " warning" : " warnings");
    Say(out, ".\r\n");
    return KitDone;
  }
  out += Text("The script holds ") + DigitsOf((uint64_t)errors) +
         Text(errors == 1 ? " error.\r\n" : " errors.\r\n");
  return KitRefused;
}

int32_t CheckCommand(int32_t count, const char* const* arguments, Text& out, Text& message) {
  if (count > 1) {
    Say(message, "introkit: check takes at most one SCRIPT.\r\n");
    return KitUsage;
  }
  Text name(count == 1 ? arguments[0] : ScriptName);
  ScriptFacts facts = ReadScript(name);
  long double rate = facts.iterations > 0 ? MeasureBusyRate(CheckRuns) : 0;
  return ScriptReport(name, facts, rate, out);
}
