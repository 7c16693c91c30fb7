// Intro presenter: the paced intro text from the script and the busy-wait
// pause that paces it.
#include <cmath>

#include "shared/shared.h"

const char* const ScriptName = "match.tmp";
float DelayFactor = 0.0f;

// ---- The busy-wait pause.

int32_t BusyCountWith(float factor, int32_t units) {
  SetNumericEnvironment();
  // At most 24 + 31 + 3 significant bits: exact in the 64-bit significand.
  long double count = (long double)factor * BusyIterationsPerUnit * units;
  long double rounded = RoundHalfEven(count);
  // NaN fails both comparisons and lands here too.
  if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L)) return INT32_MIN;
  return (int32_t)rounded;
}

int32_t BusyCount(int32_t units) {
  return BusyCountWith(DelayFactor, units);
}

// The loop is the pause. The empty asm takes the counter as an operand it may
// change, so the optimiser can neither drop the loop nor compute its end;
// counting below the count keeps INT32_MAX from overflowing. Its speed
// depends on where it lies: a loop across a cache line runs at half speed on
// some processors, so the function starts a line of its own and the loop,
// a few bytes long, cannot cross one wherever the linker puts it. Every
// program then runs it at the speed that introkit calibrates.
__attribute__((noinline, aligned(64))) static void CountTo(int32_t count) {
  for (int32_t done = 0; done < count; ++done) __asm__ __volatile__("" : "+r"(done));
}

void BusyDelay(int32_t units) {
  int32_t count = BusyCount(units);
  NOTE_BUSY_LOOP(count);
  CountTo(count);
}

// ---- Printing with pauses.

int32_t PieceUnits(int32_t pace, int32_t length) {
  return (int32_t)((uint32_t)pace * (uint32_t)length);
}

int32_t PieceCount(float factor, int32_t pace, int32_t length) {
  return BusyCountWith(factor, PieceUnits(pace, length));
}

int32_t LineCount(float factor) {
  return BusyCountWith(factor, LinePauseUnits);
}

int32_t NextPiece(const Text& line, int32_t previous, Text& piece) {
  int32_t found = FindAny(previous + 1, line, Text(" -"));
  piece = found ? Mid(line, previous + 1, found - previous - 1) : Mid(line, previous + 1);
  return found;
}

int32_t PrintPaced(const Text& line, int32_t pace, TextEncoding encoding) {
  Text skipKey("s");
  int32_t result = 0;
  int32_t previous = 0;
  int32_t found;
  do {
    Text piece;
    found = NextPiece(line, previous, piece);
    // The piece and its delimiter in one print leave the same cells and
    // cursor as two prints, for half the console calls.
    PrintText(found ? piece + Mid(line, found, 1) : piece, encoding);
    BusyDelay(PieceUnits(pace, CharacterCount(piece, encoding)));
    if (PollKey() == skipKey) {
      DelayFactor = 0.0f;
      result = 1;
    }
    previous = found;
  } while (found != 0);
  return result;
}

// ---- The whole intro.

int32_t PaceOf(const Text& line) {
  return LowBits(RoundHalfEven(ParseNumber(line)));
}

float CalibrationOf(const Text& line) {
  return (float)ParseNumber(line);
}

EncodingFacts OpenScript(int32_t number, const Text& name) {
  OpenText(number, name, ForReading);
  return DecideEncoding(number);
}

// A script that cannot be opened (missing, held by another process,
// unreadable) shows nothing and is left exactly as it is: no cursor row is
// written, so a missing script is not created. A script whose reading failed
// part-way keeps its bytes too, since the row would replace the unread rest.
// The closing key wait still happens, as for an empty script, so the media
// plays on until a key. Where no key can ever come (no console input, or its
// keys taken away) the wait is left out.
IntroRun PresentIntro(const Text& script, bool writeRow) {
  IntroRun run;
  int32_t number = FreeFileNumber();
  TextEncoding encoding = LineEncoding(OpenScript(number, script).encoding);
  run.opened = IsOpen(number);

  int32_t pace = PaceOf(ReadLine(number));
  DelayFactor = CalibrationOf(ReadLine(number));

  int32_t skipped = 0;
  while (!AtEnd(number)) {
    Text line = ReadLine(number);
    int32_t seen = PrintPaced(line, pace, encoding);
    if (seen > skipped) skipped = seen;
    NewLine();
    BusyDelay(LinePauseUnits);
  }
  run.readWhole = run.opened && !ReadFailed(number);
  CloseText(number);

  if (run.readWhole && writeRow) {
    OpenText(number, script, ForWriting);
    run.row = CursorRow();
    WriteNumber(number, run.row);
    EndLine(number);
    CloseText(number);
  } else {
    run.row = CursorRow();
  }

  if (skipped == 0 && KeyboardAvailable()) WaitKey();
  return run;
}

void RunIntro() {
  PresentIntro(Text(ScriptName), true);
}
