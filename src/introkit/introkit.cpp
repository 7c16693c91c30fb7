// introkit: the companion console program for writing and checking the two
// files that the programs read.
#include "introkit/kit.h"

int main(int argc, char** argv) {
  SetNumericEnvironment();
  Text out, message;
  int32_t code = RunKit(argc, argv, out, message);
  WriteOutput(STD_OUTPUT_HANDLE, out);
  WriteOutput(STD_ERROR_HANDLE, message);
  return code;
}
