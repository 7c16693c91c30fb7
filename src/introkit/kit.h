// introkit's logic: the stored form of a settings line and the calibration of
// the intro's pauses. Kept apart from the program's entry so that the unit
// tests run it on the simulated platform.
#pragma once

#include <cmath>

#include "shared/shared.h"

// Exit codes of introkit.
constexpr int32_t KitDone = 0;
constexpr int32_t KitRefused = 1;  // the command cannot give a usable result
constexpr int32_t KitUsage = 2;    // the arguments are wrong

// The pause after each text line, in units.
constexpr int32_t KitLinePauseUnits = 100000;

inline void Say(Text& out, const char* text) {
  out += Text(text);
}

inline Text DigitsOf(uint64_t value) {
  char reversed[20];
  int count = 0;
  do {
    reversed[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  Text digits;
  while (count) digits.Append(reversed[--count]);
  return digits;
}

inline Text WholeText(long double value) {
  if (!(value >= 0 && value < 1.8e19L)) return Text("?");
  return DigitsOf((uint64_t)RoundHalfEven(value));
}

// A positive or negative real number with at most this many significant
// digits, in a form that ParseNumber reads: plain for the usual magnitudes,
// with an exponent beyond them.
inline Text RealText(long double value, int32_t significant) {
  if (!std::isfinite(value)) return Text("?");
  Text out;
  if (value < 0) {
    out.Append('-');
    value = -value;
  }
  if (value == 0) return Text("0");
  int32_t exponent = 0;
  while (value >= 10) {
    value /= 10;
    ++exponent;
  }
  while (value < 1) {
    value *= 10;
    --exponent;
  }
  long double scale = 1;
  for (int32_t i = 1; i < significant; ++i) scale *= 10;
  uint64_t mantissa = (uint64_t)RoundHalfEven(value * scale);
  if ((long double)mantissa >= scale * 10) {
    mantissa /= 10;
    ++exponent;
  }
  while (mantissa % 10 == 0 && mantissa >= 10) mantissa /= 10;
  Text digits = DigitsOf(mantissa);
  int32_t count = Length(digits);
  if (exponent >= 0 && exponent < 15) {
    out += Mid(digits, 1, exponent + 1);
    for (int32_t i = count; i < exponent + 1; ++i) out.Append('0');
    if (count > exponent + 1) out += Text(".") + Mid(digits, exponent + 2);
  } else if (exponent < 0 && exponent >= -5) {
    Say(out, "0.");
    for (int32_t i = -1; i > exponent; --i) out.Append('0');
    out += digits;
  } else {
    out += Mid(digits, 1, 1);
    if (count > 1) out += Text(".") + Mid(digits, 2);
    Say(out, exponent < 0 ? "E-" : "E");
    out += DigitsOf((uint64_t)(exponent < 0 ? -(int64_t)exponent : exponent));
  }
  return out;
}

// The shortest text of the value that the intro reads back (ParseNumber, then
// single precision) as exactly this value.
inline Text CalibrationText(float value) {
  for (int32_t significant = 1; significant <= 12; ++significant) {
    Text text = RealText(value, significant);
    if ((float)ParseNumber(text) == value) return text;
  }
  return RealText(value, 12);
}

// ---- scramble LINE

// The stored form of a plain settings line, or KitRefused with the reason in
// `message` when no stored form would be read back as this line.
inline int32_t ScrambleCommand(const Text& line, Text& stored, Text& message) {
  stored.Clear();
  message.Clear();
  if (CodeAt(line, 1) == '_') {
    Say(message,
        "introkit: the line begins with \"_\", the mark of a line that is scrambled already, so it has no "
        "stored "
        "form; a settings line begins with its key.\r\n");
    return KitRefused;
  }
  Text scrambled = ScrambleText(line, 1);
  for (int32_t position = 2; position <= Length(scrambled); ++position) {
    int32_t code = CodeAt(scrambled, position);
    if (code != 13 && code != 26) continue;
    Say(message, "introkit: the stored form of this line would hold the byte ");
    message += DigitsOf((uint64_t)code);
    Say(message,
        code == 13 ? " (carriage return), which ends a line" : " (end of file), which ends the data");
    Say(message, " when the settings file is read, in place of character ");
    message += DigitsOf((uint64_t)(position - 1));
    Say(message,
        " of the line; it is not printed. Add a blank at the start or the end of the line (the lookup "
        "ignores "
        "them, and every byte of the stored form changes) and try again.\r\n");
    return KitRefused;
  }
  stored = scrambled;
  return KitDone;
}

// ---- calibrate PACE CHARS_PER_SECOND

// The calibration value with which text under this pace line appears at this
// many characters per second, on a machine that runs this many busy-loop
// iterations a second: each character pauses 1.25 x value x pace iterations.
// The blank or hyphen that ends a word carries no pause of its own.
inline long double CalibrationValue(long double iterationsPerSecond, int32_t pace,
                                    long double charsPerSecond) {
  return iterationsPerSecond / (1.25L * pace * charsPerSecond);
}

// The busy count of this many units under this calibration value.
inline int32_t CountWith(float value, int32_t units) {
  float saved = DelayFactor;
  DelayFactor = value;
  int32_t count = BusyCount(units);
  DelayFactor = saved;
  return count;
}

// Whether the pause after each line keeps its count under this value, rather
// than leaving the count range and giving no pause at all.
inline bool LinePauseKept(float value) {
  return CountWith(value, KitLinePauseUnits) != INT32_MIN;
}

inline bool PaceKeepsLinePause(long double iterationsPerSecond, int32_t pace, long double charsPerSecond) {
  return LinePauseKept((float)CalibrationValue(iterationsPerSecond, pace, charsPerSecond));
}

// The smallest pace line whose calibration value keeps the pause after each
// line; 0 when no pace line does.
inline int32_t SmallestPaceKeepingLinePause(long double iterationsPerSecond, long double charsPerSecond) {
  // 125,000 x value <= 2,147,483,647 with value = rate / (1.25 x pace x cps).
  long double estimate = floorl(100000.0L * iterationsPerSecond / (charsPerSecond * 2147483647.0L));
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
inline int32_t LongestPausedWord(int32_t pace, float value) {
  int64_t low = 0;
  int64_t high = INT32_MAX / pace;  // beyond it pace x length leaves 32 bits
  while (low < high) {
    int64_t middle = low + (high - low + 1) / 2;
    if (CountWith(value, (int32_t)(pace * middle)) != INT32_MIN)
      low = middle;
    else
      high = middle - 1;
  }
  return (int32_t)low;
}

// What `introkit calibrate` prints for a measured rate.
inline Text CalibrationReport(int32_t pace, long double charsPerSecond, long double iterationsPerSecond) {
  Text out;
  float value = (float)CalibrationValue(iterationsPerSecond, pace, charsPerSecond);
  Text paceText = DigitsOf((uint64_t)pace);
  Text cpsText = RealText(charsPerSecond, 6);
  Say(out, "This machine runs ");
  out += WholeText(iterationsPerSecond);
  Say(out, " BusyDelay iterations per second.\r\n");
  Say(out, "Calibration value for pace line ");
  out += paceText;
  Say(out, " at ");
  out += cpsText;
  Say(out, " characters per second (second line of \"match.tmp\"): ");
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
    out += RealText(KitLinePauseUnits / ((long double)pace * charsPerSecond), 3);
    Say(out, " s.\r\n");
    return out;
  }
  Say(out, "Warning: the pause after each line would need ");
  out += RealText(125000.0L * value, 12);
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
  out += RealText(KitLinePauseUnits / ((long double)smallest * charsPerSecond), 3);
  Say(out, " s).\r\n");
  return out;
}

// ---- Arguments

enum KitCommand { KitBadArguments, KitHelp, KitScrambleLine, KitCalibrate };

inline const char* KitUsageText() {
  return "usage: introkit scramble LINE\r\n"
         "       introkit calibrate PACE CHARS_PER_SECOND\r\n"
         "  scramble   prints the stored (scrambled) form of the settings line LINE, to be added to\r\n"
         "             \"..\\orv.cnf\" (quote LINE when it holds blanks)\r\n"
         "  calibrate  measures this machine's busy-wait pauses and prints the second line of "
         "\"match.tmp\"\r\n"
         "             that makes text under the pace line PACE (a whole number from 1) appear at\r\n"
         "             CHARS_PER_SECOND characters per second\r\n";
}

// A whole number from 1 to 2,147,483,647, digits only.
inline bool ReadPace(const char* text, int32_t& pace) {
  int64_t value = 0;
  if (!*text) return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) return false;
  }
  if (value < 1) return false;
  pace = (int32_t)value;
  return true;
}

// A positive decimal number: digits with at most one point.
inline bool ReadRate(const char* text, long double& rate) {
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

inline KitCommand ReadKitArguments(int32_t count, const char* const* arguments, Text& line, int32_t& pace,
                                   long double& charsPerSecond, Text& message) {
  message.Clear();
  Text command = count >= 2 ? Text(arguments[1]) : Text();
  if (command == Text("-h") || command == Text("--help") || command == Text("/?") || command == Text("help"))
    return KitHelp;
  if (command == Text("scramble")) {
    if (count == 3) {
      line = Text(arguments[2]);
      return KitScrambleLine;
    }
    Say(message, "introkit: scramble takes exactly one LINE; quote a line that holds blanks.\r\n");
  } else if (command == Text("calibrate")) {
    if (count != 4) {
      Say(message, "introkit: calibrate takes PACE and CHARS_PER_SECOND.\r\n");
    } else if (!ReadPace(arguments[2], pace)) {
      Say(message, "introkit: PACE must be a whole number from 1 to 2147483647.\r\n");
    } else if (!ReadRate(arguments[3], charsPerSecond)) {
      Say(message, "introkit: CHARS_PER_SECOND must be a positive number such as 40 or 12.5.\r\n");
    } else {
      return KitCalibrate;
    }
  } else if (command.Empty()) {
    Say(message, "introkit: no command given.\r\n");
  } else {
    Say(message, "introkit: unknown command \"");
    message += command;
    Say(message, "\".\r\n");
  }
  Say(message, KitUsageText());
  return KitBadArguments;
}

// ---- Measuring

inline long double SecondsFor(int32_t units, long double frequency) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  BusyDelay(units);
  QueryPerformanceCounter(&end);
  return (long double)(end.QuadPart - start.QuadPart) / frequency;
}

// BusyDelay's iterations per second here, timed on the very call the
// programs make: all iterations over all the time of five runs of at least
// about 0.3 s each, so that slow moments weigh as they will in the intro.
inline long double MeasureBusyRate() {
  LARGE_INTEGER frequency;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0;
  long double ticks = (long double)frequency.QuadPart;
  float saved = DelayFactor;
  DelayFactor = 1.0f;  // 4 units run exactly 5 iterations
  int32_t units = 1 << 20;
  while (units < (1 << 30) && SecondsFor(units, ticks) < 0.3L) units *= 2;
  long double seconds = 0;
  for (int32_t run = 0; run < 5; ++run) seconds += SecondsFor(units, ticks);
  long double rate = seconds > 0 ? 5.0L * BusyCount(units) / seconds : 0;
  DelayFactor = saved;
  return rate;
}
