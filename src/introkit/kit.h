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
// A line as the reports show it: in double quotes, a control byte as its code
// in angle brackets, a long line cut.
Text Quoted(const Text& text);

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
// Some line numbers, the first few of them written out.
struct LineList {
  Text numbers;
  int32_t count = 0;
};
// What a run of the programs would make of an intro script.
struct ScriptFacts {
  bool opened = false;
  int32_t lines = 0;  // as ReadLine gives them, the pace and calibration lines included
  Text paceLine, calibrationLine;
  int32_t pace = 0;
  float calibration = 0.0f;
  bool lineFeedBeforeText = false;  // a line feed without a carriage return in line 1 or 2
  long double iterations = 0;       // of all the pauses together
  int64_t markOffset = -1;          // of the byte 26 that ends the data, when bytes follow it
  LineList wide;                    // wider than the console's 80 columns
  LineList lineFeeds;               // text lines with a line feed inside
  LineList beyondRange;             // a piece whose pause needs more than 2,147,483,647 iterations
  LineList negative;                // a piece whose pace x length is negative in 32 bits
};
int32_t CheckCommand(int32_t count, const char* const* arguments, Text& out, Text& message);
ScriptFacts ReadScript(const Text& name);
// The report for a machine that runs this many busy-loop iterations a second,
// and KitDone or KitRefused.
int32_t ScriptReport(const Text& name, const ScriptFacts& facts, long double iterationsPerSecond, Text& out);

// ---- settings [FILE] (settingscommand.cpp).
int32_t SettingsCommand(int32_t count, const char* const* arguments, Text& out, Text& message);
int32_t SettingsReport(const Text& name, Text& out);

// ---- Measuring (measure.cpp).
constexpr int32_t CalibrateRuns = 5;
constexpr int32_t CheckRuns = 1;
// BusyDelay's iterations per second, over this many timed runs.
long double MeasureBusyRate(int32_t runs);
