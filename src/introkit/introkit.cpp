// introkit: the companion console program for writing and checking the two
// files that the programs read.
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
  Text out, message;
  int32_t code = RunKit(argc, argv, out, message);
  WriteAll(STD_OUTPUT_HANDLE, out);
  WriteAll(STD_ERROR_HANDLE, message);
  return code;
}
