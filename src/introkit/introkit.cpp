// introkit: the companion console program for writing the two files that the
// programs read: scrambled settings lines and the intro's calibration line.
#include "introkit/kit.h"

// Bytes go out unchanged (no line-end translation): a stored line may hold
// any byte, and must reach the settings file exactly.
static void WriteAll(DWORD which, const Text& text) {
  HANDLE handle = GetStdHandle(which);
  size_t done = 0;
  while (done < text.Size()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.Bytes() + done, (DWORD)(text.Size() - done), &written, nullptr) ||
        written == 0)
      return;
    done += written;
  }
}

int main(int argc, char** argv) {
  SetNumericEnvironment();
  Text line, message, out;
  int32_t pace = 0;
  long double charsPerSecond = 0;
  int32_t code = KitDone;
  switch (ReadKitArguments(argc, argv, line, pace, charsPerSecond, message)) {
    case KitBadArguments:
      code = KitUsage;
      break;
    case KitHelp:
      Say(out, KitUsageText());
      break;
    case KitScrambleLine:
      code = ScrambleCommand(line, out, message);
      if (code == KitDone) Say(out, "\r\n");
      break;
    case KitCalibrate:
      out = CalibrationReport(pace, charsPerSecond, MeasureBusyRate());
      break;
  }
  WriteAll(STD_OUTPUT_HANDLE, out);
  WriteAll(STD_ERROR_HANDLE, message);
  return code;
}
