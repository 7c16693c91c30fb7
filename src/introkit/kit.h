// introkit: the companion console program for the two files that the programs
// read, the intro script and the settings file. Its commands are a library of
// their own, so that the unit tests run them on the simulated platform; each
// takes the arguments after its name, puts what it prints in `out` and its
// messages in `message`, and gives the exit code.
#pragma once

#include "shared/shared.h"

// Exit codes of introkit.
constexpr int32_t KitDone = 0;
constexpr int32_t KitRefused = 1;  // the command cannot give a usable result, or found an error
constexpr int32_t KitUsage = 2;    // the arguments are wrong

inline void Say(Text& out, const char* text) {
  out += Text(text);
}

// ---- The command table (commands.cpp).
int32_t RunKit(int32_t count, const char* const* arguments, Text& out, Text& message);
Text KitUsageText();
// Writes to standard output or error (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE): into a file or a
// pipe byte for byte, so that a stored line reaches the settings file exactly; on a console as
// characters, the text read as UTF-8 (output.cpp).
void WriteOutput(DWORD which, const Text& text);
// A line as the reports show it: in double quotes, a control byte as its code
// in angle brackets, a long line cut.
Text Quoted(const Text& text);

// The width of a console as Windows opens one. The programs wrap at the buffer's real width;
// introkit writes and judges lines for this one.
constexpr int32_t ConsoleColumns = 80;
// Every line introkit prints fits such a console. It stops one short: in a console that wraps
// at the end of a row, a line that fills the last column moves the cursor on by itself, and
// its CR LF then leaves an empty row.
constexpr int32_t KitColumns = ConsoleColumns - 1;
// A line broken at blanks into rows of at most KitColumns, each continuation row indented;
// a run without blanks is cut where the row ends.
Text FittedLine(const Text& line, int32_t indent);
// The same for every line of the text, continuations indented by two.
Text Fitted(const Text& text);

// What a report found: its lines, each with its kind in front, counted by kind.
struct Findings {
  Text lines;
  int32_t errors = 0, warnings = 0, notes = 0;
};
void SayError(Findings& findings, const Text& text);
void SayWarning(Findings& findings, const Text& text);
void SayNote(Findings& findings, const Text& text);
// "1 error", "3 errors".
Text CountOf(int32_t count, const char* one, const char* more);
// Some line numbers, the first few of them written out.
struct LineList {
  Text numbers;
  int32_t count = 0;
};
void AddLine(LineList& list, int32_t line);
Text Listed(const LineList& list);  // "line 4", "lines 3, 4, ... and 2 more"

// ---- scramble LINE (scramblecommand.cpp).
int32_t ScrambleCommand(int32_t count, const char* const* arguments, Text& out, Text& message);
// The stored form of a plain settings line, or KitRefused with the reason in
// `message` when no stored form would be read back as this line.
int32_t StoredForm(const Text& line, Text& stored, Text& message);

// ---- calibrate PACE CHARS_PER_SECOND (calibratecommand.cpp).
int32_t CalibrateCommand(int32_t count, const char* const* arguments, Text& out, Text& message);
bool ReadCalibrateArguments(int32_t count, const char* const* arguments, int32_t& pace,
                            long double& charsPerSecond, Text& message);
long double CalibrationValue(long double iterationsPerSecond, int32_t pace, long double charsPerSecond);
bool LinePauseKept(float value);
bool PaceKeepsLinePause(long double iterationsPerSecond, int32_t pace, long double charsPerSecond);
int32_t SmallestPaceKeepingLinePause(long double iterationsPerSecond, long double charsPerSecond);
int32_t LongestPausedWord(int32_t pace, float value);
Text CalibrationText(float value);
Text CalibrationReport(int32_t pace, long double charsPerSecond, long double iterationsPerSecond);

// ---- check [SCRIPT] (checkcommand.cpp).
// What a run of the programs would make of an intro script.
struct ScriptFacts {
  bool opened = false;
  EncodingFacts encoding;  // the one the text is shown in
  int32_t lines = 0;       // as ReadLine gives them, the pace and calibration lines included
  Text paceLine, calibrationLine;
  int32_t pace = 0;
  float calibration = 0.0f;
  bool lineFeedBeforeText = false;  // a line feed without a carriage return in line 1 or 2
  long double iterations = 0;       // of all the pauses together
  // The byte 26 that ends the data, by line and column as ReadLine counts lines, where bytes
  // follow it; 0 for none.
  int32_t markLine = 0, markColumn = 0;
  bool utf16 = false;      // the file begins with a UTF-16 byte-order mark
  bool bigEndian = false;  // the big-endian one, which the programs do not read as UTF-16
  LineList wide;           // wider than the console's 80 columns
  LineList lineFeeds;      // text lines with a line feed inside
  LineList beyondRange;    // a piece whose pause needs more than 2,147,483,647 iterations
  LineList wrapped;        // a piece whose pace x length, in 32 bits, is 0 or below
};
int32_t CheckCommand(int32_t count, const char* const* arguments, Text& out, Text& message);
ScriptFacts ReadScript(const Text& name);
// The report for a machine that runs this many busy-loop iterations a second,
// and KitDone or KitRefused.
int32_t ScriptReport(const Text& name, const ScriptFacts& facts, long double iterationsPerSecond, Text& out);
// Its parts: the figures the programs read, then what is lost or odd, then what makes the
// script show nothing or show it wrongly.
void ScriptFigures(const Text& name, const ScriptFacts& facts, long double iterationsPerSecond, Text& out);
void ScriptWarnings(const ScriptFacts& facts, Findings& findings);
void ScriptErrors(const ScriptFacts& facts, Findings& findings);
// The file holds only the row number that a run wrote in place of the script.
bool ScriptConsumed(const ScriptFacts& facts);

// ---- show [SCRIPT] (showcommand.cpp).
int32_t ShowCommand(int32_t count, const char* const* arguments, Text& out, Text& message);

// ---- settings [FILE] (settingscommand.cpp).
// The line of a settings file that sets one key first, as launcher reads it.
struct KeyWinner {
  int32_t line = 0;  // 0 for none
  bool scrambled = false;
  Text shown, value;       // the line and the value as launcher uses them (SettingValue)
  UINT convertedFrom = 0;  // the code page it was converted from, 0 for none
};
// What launcher's lookup would make of a settings file.
struct SettingsFacts {
  bool opened = false;
  bool utf8Mark = false, utf16 = false;  // the file begins with a byte-order mark
  KeyWinner winners[PlayerCount];        // in the order of PlayerTable
  LineList lineFeeds;                    // lines that hold a line feed without a carriage return
  Findings lineFindings;                 // about single lines, in the order of the lines
};
int32_t SettingsCommand(int32_t count, const char* const* arguments, Text& out, Text& message);
SettingsFacts ReadSettings(const Text& name);
// The report, and KitDone or KitRefused.
int32_t SettingsReport(const Text& name, Text& out);
// Its parts: which line sets each key and to what, then what the values and single lines
// make launcher do, then what keeps launcher from reading the file as meant.
void SettingsFigures(const Text& name, const SettingsFacts& facts, Text& out);
void SettingsWarnings(const SettingsFacts& facts, Findings& findings);
void SettingsErrors(const SettingsFacts& facts, Findings& findings);

// ---- plan launcher|hushbox TAIL (plancommand.cpp).
// What a run of the program with that tail would do here; KitRefused when it would play nothing.
int32_t PlanCommand(int32_t count, const char* const* arguments, Text& out, Text& message);

// ---- Measuring (measure.cpp).
constexpr int32_t CalibrateRuns = 5;
constexpr int32_t CheckRuns = 1;
// BusyDelay's iterations per second, over this many timed runs.
long double MeasureBusyRate(int32_t runs);
