// introkit calibrate PACE CHARS_PER_SECOND: the calibration line for a pace
// and a speed of text on this machine.
#include <cmath>

#include "introkit/kit.h"

// The shortest text of the value that the intro reads back (ParseNumber, then
// single precision) as exactly this value.
Text CalibrationText(float value) {
  for (int32_t significant = 1; significant <= 12; ++significant) {
    Text text = RealText(value, significant);
    if ((float)ParseNumber(text) == value) return text;
  }
  return RealText(value, 12);
}

// The calibration value with which text under this pace line appears at this
// many characters per second, on a machine that runs this many busy-loop
// iterations a second: each character pauses BusyIterationsPerUnit x value x pace
// iterations.
// The blank or hyphen that ends a word carries no pause of its own.
long double CalibrationValue(long double iterationsPerSecond, int32_t pace, long double charsPerSecond) {
  return iterationsPerSecond / (BusyIterationsPerUnit * pace * charsPerSecond);
}

// Whether the pause after each line keeps its count under this value, rather
// than leaving the count range and giving no pause at all.
bool LinePauseKept(float value) {
  return LineCount(value) != INT32_MIN;
}

bool PaceKeepsLinePause(long double iterationsPerSecond, int32_t pace, long double charsPerSecond) {
  return LinePauseKept((float)CalibrationValue(iterationsPerSecond, pace, charsPerSecond));
}

// The smallest pace line whose calibration value keeps the pause after each
// line; 0 when no pace line does.
int32_t SmallestPaceKeepingLinePause(long double iterationsPerSecond, long double charsPerSecond) {
  // LinePauseUnits x BusyIterationsPerUnit x value <= 2,147,483,647 with
  // value = rate / (BusyIterationsPerUnit x pace x cps).
  long double estimate = floorl(LinePauseUnits * iterationsPerSecond / (charsPerSecond * 2147483647.0L));
  if (!(estimate < 2147483647.0L)) return 0;
  int32_t pace = estimate < 1 ? 1 : (int32_t)estimate;
  while (pace > 1 && PaceKeepsLinePause(iterationsPerSecond, pace - 1, charsPerSecond)) --pace;
  while (!PaceKeepsLinePause(iterationsPerSecond, pace, charsPerSecond)) {
    if (pace == INT32_MAX) return 0;
    ++pace;
  }
  return pace;
}

// The longest word whose pause keeps its count under this pace and value;
// longer words show with no pause at all.
int32_t LongestPausedWord(int32_t pace, float value) {
  int64_t low = 0;
  int64_t high = INT32_MAX / pace;  // beyond it pace x length leaves 32 bits
  while (low < high) {
    int64_t middle = low + (high - low + 1) / 2;
    if (BusyCountWith(value, (int32_t)(pace * middle)) != INT32_MIN)
      low = middle;
    else
      high = middle - 1;
  }
  return (int32_t)low;
}

// What `introkit calibrate` prints for a measured rate.
Text CalibrationReport(int32_t pace, long double charsPerSecond, long double iterationsPerSecond) {
  Text out;
  float value = (float)CalibrationValue(iterationsPerSecond, pace, charsPerSecond);
  Text paceText = DigitsOf((uint64_t)pace);
  Text cpsText = RealText(charsPerSecond, 6);
  Say(out, "This machine runs ");
  out += WholeText(iterationsPerSecond);
  Say(out, " busy-loop iterations per second.\r\n");
  Say(out, "Calibration value for pace line ");
  out += paceText;
  Say(out, " at ");
  out += cpsText;
  Say(out, " characters per second (second line of the script): ");
  out += CalibrationText(value);
  Say(out, "\r\n");

  int32_t longest = LongestPausedWord(pace, value);
  if (longest == 0) {
    Say(out,
        "Warning: at this rate even one character's pause needs more than 2147483647 iterations, so every ");
    Say(out, "word shows at once; ask for more characters per second.\r\n");
  } else {
    Say(out, "Words of up to ");
    out += DigitsOf((uint64_t)longest);
    Say(out, " characters keep their pause; a longer word shows at once.\r\n");
  }

  if (LinePauseKept(value)) {
    Say(out, "Pause after each line: ");
    out += RealText(LinePauseUnits / ((long double)pace * charsPerSecond), 3);
    Say(out, " s.\r\n");
    return out;
  }
  Say(out, "Warning: the pause after each line would need ");
  out += RealText(LinePauseUnits * BusyIterationsPerUnit * value, 12);
  Say(out, " iterations, more than 2147483647, so there is no pause after a line at all.\r\n");
  int32_t smallest = SmallestPaceKeepingLinePause(iterationsPerSecond, charsPerSecond);
  if (smallest == 0) {
    Say(out, "No pace line keeps that pause at this rate.\r\n");
    return out;
  }
  float kept = (float)CalibrationValue(iterationsPerSecond, smallest, charsPerSecond);
  Say(out, "The smallest pace line that keeps it is ");
  out += DigitsOf((uint64_t)smallest);
  Say(out, ", with the calibration value ");
  out += CalibrationText(kept);
  Say(out, " (pause after each line: ");
  out += RealText(LinePauseUnits / ((long double)smallest * charsPerSecond), 3);
  Say(out, " s).\r\n");
  return out;
}

// A whole number from 1 to 2,147,483,647, digits only.
static bool ReadPace(const char* text, int32_t& pace) {
  if (!*text) return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  long double value = ParseNumber(Text(text));
  if (value < 1 || value > INT32_MAX) return false;
  pace = (int32_t)value;
  return true;
}

// A positive decimal number: digits with at most one point.
static bool ReadRate(const char* text, long double& rate) {
  bool digit = false, point = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '.' && !point)
      point = true;
    else if (*p >= '0' && *p <= '9')
      digit = true;
    else
      return false;
  }
  if (!digit) return false;
  rate = ParseNumber(Text(text));
  return rate > 0 && rate < 1e30L;
}

bool ReadCalibrateArguments(int32_t count, const char* const* arguments, int32_t& pace,
                            long double& charsPerSecond, Text& message) {
  if (count != 2) {
    Say(message, "introkit: calibrate takes PACE and CHARS_PER_SECOND.\r\n");
  } else if (!ReadPace(arguments[0], pace)) {
    Say(message, "introkit: PACE must be a whole number from 1 to 2147483647.\r\n");
  } else if (!ReadRate(arguments[1], charsPerSecond)) {
    Say(message, "introkit: CHARS_PER_SECOND must be a positive number such as 40 or 12.5.\r\n");
  } else {
    return true;
  }
  return false;
}

int32_t CalibrateCommand(int32_t count, const char* const* arguments, Text& out, Text& message) {
  int32_t pace = 0;
  long double charsPerSecond = 0;
  if (!ReadCalibrateArguments(count, arguments, pace, charsPerSecond, message)) return KitUsage;
  out = CalibrationReport(pace, charsPerSecond, MeasureBusyRate(CalibrateRuns));
  return KitDone;
}
