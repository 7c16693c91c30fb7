// codepage: a console program that carries the programs' UTF-8 manifest and writes the process's
// ANSI code page (GetACP) to its standard output, so that a test sees whether the manifest of a
// copy is honoured.
#include <windows.h>

#include <cstdio>

int main() {
  printf("%u\n", GetACP());
  return 0;
}
