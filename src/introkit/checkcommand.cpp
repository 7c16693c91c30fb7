// introkit check [SCRIPT]: what a run of the programs will make of an intro
// script, read through the programs' own text files and left as it is.
#include "introkit/kit.h"

// The largest count BusyDelay runs; a pause that needs more is lost.
static Text PauseLimit() {
  return DigitsOf((uint64_t)INT32_MAX);
}

// ---- Reading the script.

// The pauses of one text line, piece by piece as PrintPaced makes them. A piece of no
// characters has no pause to lose; under a pace other than 0, a product of 0 or below is one
// that left 32 bits.
static void AddPauses(const Text& line, int32_t lineNumber, ScriptFacts& facts) {
  bool beyond = false, wrapped = false;
  int32_t previous = 0;
  int32_t found;
  do {
    Text piece;
    found = NextPiece(line, previous, piece);
    int32_t length = CharacterCount(piece, LineEncoding(facts.encoding.encoding));
    int32_t units = PieceUnits(facts.pace, length);
    int32_t count = PieceCount(facts.calibration, facts.pace, length);
    if (count > 0)
      facts.iterations += count;
    else if (units <= 0 && facts.pace != 0 && Length(piece) > 0)
      wrapped = true;
    else if (count == INT32_MIN && units > 0)
      beyond = true;
    previous = found;
  } while (found != 0);
  if (beyond) AddLine(facts.beyondRange, lineNumber);
  if (wrapped) AddLine(facts.wrapped, lineNumber);
}

// The place of a byte 26 that ends the data before bytes that are never shown, by the lines
// that ReadLine gave: at a line's start it begins a line of its own; else it ends the last line
// read.
static void PlaceMark(const Text& lastLine, ScriptFacts& facts) {
  if (facts.utf16 || !facts.encoding.endByteBeforeMore) return;
  if (facts.lines == 0 || facts.encoding.endByteAtLineStart) {
    facts.markLine = facts.lines + 1;
    facts.markColumn = 1;
  } else {
    facts.markLine = facts.lines;
    facts.markColumn = CharacterCount(lastLine, LineEncoding(facts.encoding.encoding)) + 1;
  }
}

ScriptFacts ReadScript(const Text& name) {
  ScriptFacts facts;
  int32_t number = FreeFileNumber();
  facts.encoding = OpenScript(number, name);
  facts.opened = IsOpen(number);
  if (!facts.opened) return facts;
  // As RunIntro reads them: a missing first or second line reads as empty.
  if (!AtEnd(number)) ++facts.lines;
  facts.paceLine = ReadLine(number);
  Text lastLine = facts.paceLine;
  if (!AtEnd(number)) ++facts.lines;
  facts.calibrationLine = ReadLine(number);
  if (facts.lines == 2) lastLine = facts.calibrationLine;
  facts.pace = PaceOf(facts.paceLine);
  facts.calibration = CalibrationOf(facts.calibrationLine);
  int32_t linePause = LineCount(facts.calibration);
  facts.lineFeedBeforeText =
      Find(1, facts.paceLine, Text("\n")) || Find(1, facts.calibrationLine, Text("\n"));
  while (!AtEnd(number)) {
    Text line = ReadLine(number);
    int32_t lineNumber = ++facts.lines;
    if (CellCount(line, LineEncoding(facts.encoding.encoding)) > ConsoleColumns)
      AddLine(facts.wide, lineNumber);
    if (Find(1, line, Text("\n"))) AddLine(facts.lineFeeds, lineNumber);
    AddPauses(line, lineNumber, facts);
    if (linePause > 0) facts.iterations += linePause;
    lastLine = line;
  }
  CloseText(number);
  facts.bigEndian = facts.encoding.bigEndianMark;
  facts.utf16 = facts.encoding.encoding == Utf16Encoding || facts.bigEndian;
  PlaceMark(lastLine, facts);
  return facts;
}

// ---- The report.

static Text LineRange(const ScriptFacts& facts) {
  return Text("lines 3 to ") + DigitsOf((uint64_t)facts.lines);
}

static int32_t TextLines(const ScriptFacts& facts) {
  return facts.lines > 2 ? facts.lines - 2 : 0;
}

static const char* EncodingText(const EncodingFacts& facts) {
  if (facts.encoding == Utf16Encoding) return "UTF-16 (byte-order mark), shown as characters.";
  if (facts.encoding == Utf8Encoding)
    return facts.markSize ? "UTF-8 (byte-order mark), shown as characters."
                          : "UTF-8 (the text is valid UTF-8), shown as characters.";
  return "OEM code page, each byte shown as the console's glyph for it.";
}

void ScriptFigures(const Text& name, const ScriptFacts& facts, long double iterationsPerSecond, Text& out) {
  Say(out, "Script ");
  out += Quoted(name);
  Say(out, ", as the programs read it:\r\n");
  Say(out, "Pace (line 1, ");
  out += Quoted(facts.paceLine) + Text("): ") + RealText(facts.pace, 12);
  Say(out, " delay units a character.\r\nCalibration (line 2, ");
  out += Quoted(facts.calibrationLine) + Text("): ") + CalibrationText(facts.calibration);
  Say(out, ".\r\nEncoding: ");
  Say(out, EncodingText(facts.encoding));
  Say(out, "\r\n");
  int32_t textLines = TextLines(facts);
  Say(out, "Text lines: ");
  if (textLines == 0) {
    Say(out, "none.\r\n");
  } else {
    out += DigitsOf((uint64_t)textLines);
    out += textLines == 1 ? Text(" (line 3).\r\n") : Text(" (") + LineRange(facts) + Text(").\r\n");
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
    Say(out, " busy-loop iterations, at ");
    out += WholeText(iterationsPerSecond);
    Say(out, " a second here), and the console's own time on top.\r\n");
  }
}

static Text MarkPlace(const ScriptFacts& facts) {
  return Text("a byte 26 (end of file) at line ") + DigitsOf((uint64_t)facts.markLine) + Text(", column ") +
         DigitsOf((uint64_t)facts.markColumn) + Text(" ends the data");
}

void ScriptWarnings(const ScriptFacts& facts, Findings& findings) {
  if (facts.utf16 && !facts.bigEndian)
    SayNote(findings,
            Text("the script is UTF-16 (\"Unicode\" in Notepad): it begins with a UTF-16 byte-order mark."));
  if (facts.wide.count)
    SayWarning(findings, Text("lines wider than ") + DigitsOf((uint64_t)ConsoleColumns) +
                             Text(" columns wrap onto the next console row: ") + Listed(facts.wide) +
                             Text("."));
  if (facts.lineFeeds.count && !facts.utf16)
    SayWarning(findings,
               Text("a line feed without a carriage return shows as a character, not as a line break: ") +
                   Listed(facts.lineFeeds) + Text("."));
  if (facts.beyondRange.count) {
    Text text = Text("pieces whose pause needs more than ") + PauseLimit() +
                Text(" iterations lose it and show at once");
    int32_t longest = facts.pace > 0 ? LongestPausedWord(facts.pace, facts.calibration) : 0;
    if (longest > 0)
      text += Text(" (words of more than ") + DigitsOf((uint64_t)longest) + Text(" characters)");
    SayWarning(findings, text + Text(": ") + Listed(facts.beyondRange) + Text("."));
  }
  if (facts.wrapped.count)
    SayWarning(findings,
               Text("pieces whose pace x length is 0 or below in 32-bit arithmetic lose their pause: ") +
                   Listed(facts.wrapped) + Text("."));
  if (TextLines(facts) > 0 && !LinePauseKept(facts.calibration))
    SayWarning(findings, Text("the pause after each line would need ") +
                             RealText(LinePauseUnits * BusyIterationsPerUnit * facts.calibration, 12) +
                             Text(" iterations, more than ") + PauseLimit() +
                             Text(", so there is no pause after ") + LineRange(facts) + Text("."));
  if (facts.encoding.ansiLetters)
    SayWarning(findings, Text("letters inside words are bytes 0xC0 to 0xFF, as an ANSI code page writes "
                              "them; the console shows them as other glyphs. Save the script as UTF-8."));
  if (facts.markLine && facts.lines > 2)
    SayWarning(findings, MarkPlace(facts) + Text("; the bytes after it are never shown."));
}

// The position of a comma between two digits, which ParseNumber stops at; 0 for none.
static int32_t DecimalComma(const Text& line) {
  for (int32_t i = 2; i < Length(line); ++i) {
    int32_t before = CodeAt(line, i - 1), after = CodeAt(line, i + 1);
    if (CodeAt(line, i) == ',' && before >= '0' && before <= '9' && after >= '0' && after <= '9') return i;
  }
  return 0;
}

// A pace or calibration line that ParseNumber reads short: no number at its start, or one cut
// at a comma.
static void NumberLineErrors(const char* what, int32_t lineNumber, const Text& line, const Text& read,
                             const char* lost, Findings& findings) {
  Text shown =
      Text(what) + Text(" (line ") + DigitsOf((uint64_t)lineNumber) + Text(", ") + Quoted(line) + Text(")");
  int32_t comma = DecimalComma(line);
  if (comma) {
    SayError(findings, shown + Text(" holds a comma, and the programs read the number only up to it, as ") +
                           read + Text(": write a point for a decimal comma, ") +
                           Quoted(Mid(line, 1, comma - 1) + Text(".") + Mid(line, comma + 1)) +
                           Text(", and no thousands separator."));
  } else if (!StartsWithNumber(line)) {
    SayError(findings, shown + Text(" is not a number, so it reads as 0 and ") + Text(lost) + Text("."));
  }
}

// What the programs write in place of a script they have shown: the row the cursor reached.
static bool IsWrittenRow(const Text& line) {
  char field[NumberFieldSize];
  size_t size = FormatNumberField(PaceOf(line), field);
  return line == Text(field, size);
}

bool ScriptConsumed(const ScriptFacts& facts) {
  return facts.lines == 1 && IsWrittenRow(facts.paceLine);
}

void ScriptErrors(const ScriptFacts& facts, Findings& findings) {
  if (facts.bigEndian) {
    SayError(findings, Text("the script is UTF-16 big-endian (\"Unicode big endian\" in Notepad), which the "
                            "programs do not read as text: they show its bytes as the console's glyphs "
                            "and find no pace or calibration in it; save it as UTF-8."));
    return;
  }
  bool causeFound = false;
  if (facts.lineFeedBeforeText && !facts.utf16) {
    SayError(
        findings,
        Text("the pace or calibration line holds a line feed without a carriage return (Unix line "
             "endings): the programs end a line only at CR LF or CR, so they read the lines around it as "
             "one; write the script with CR LF line endings."));
    causeFound = true;
  }
  if (facts.markLine && facts.lines <= 2) {
    SayError(findings, MarkPlace(facts) + Text(" before the text; the bytes after it are never read."));
    causeFound = true;
  }
  if (causeFound) return;
  if (ScriptConsumed(facts)) {
    SayError(findings,
             Text("this file holds only a row number: a run consumed it, copy the script in again."));
    return;
  }
  if (facts.lines >= 1)
    NumberLineErrors("the pace line", 1, facts.paceLine, RealText(facts.pace, 12),
                     "the pieces of each line show without their pause", findings);
  if (facts.lines >= 2)
    NumberLineErrors(
        "the calibration line", 2, facts.calibrationLine, CalibrationText(facts.calibration),
        "the pauses are gone; when it is meant as text, the calibration line is missing before it", findings);
  if (facts.lines == 0)
    SayError(findings, Text("the file is empty, so the script shows nothing."));
  else if (facts.lines == 1)
    SayError(findings, Text("there is no calibration line (line 2), so the script shows nothing."));
  else if (facts.lines == 2)
    SayError(findings, Text("there are no text lines (line 3 on), so the script shows nothing."));
}

int32_t ScriptReport(const Text& name, const ScriptFacts& facts, long double iterationsPerSecond, Text& out) {
  if (!facts.opened) {
    out += Text("Error: ") + Quoted(name) +
           Text(
               " cannot be opened (missing, held open by another program, or unreadable); "
               "the programs show no text and leave it as it is.\r\n");
    return KitRefused;
  }
  ScriptFigures(name, facts, iterationsPerSecond, out);
  Findings findings;
  ScriptWarnings(facts, findings);
  ScriptErrors(facts, findings);
  out += findings.lines;
  if (findings.errors == 0) {
    Say(out, "The script is sound");
    if (findings.warnings) out += Text(", with ") + CountOf(findings.warnings, "warning", "warnings");
    Say(out, ".\r\n");
    return KitDone;
  }
  out += Text("The script holds ") + CountOf(findings.errors, "error", "errors") + Text(".\r\n");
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
