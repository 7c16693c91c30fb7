// holdfile PATH MARKER [LIFETIME_MS]
//
// Holds PATH open with no sharing, as a program that keeps a file open does, so that no other
// process can open it while this one runs. MARKER tells the test how that went: "held PID" once the
// file is open, "failed ERROR" when it could not be opened. Ends after LIFETIME_MS (default 120000)
// or when killed; the file's bytes are never touched (read access only).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: holdfile PATH MARKER [LIFETIME_MS]\n");
    return 2;
  }
  DWORD lifetimeMs = argc > 3 ? static_cast<DWORD>(strtoul(argv[3], nullptr, 0)) : 120000;
  HANDLE held = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  char text[64];
  if (held == INVALID_HANDLE_VALUE) {
    snprintf(text, sizeof text, "failed %lu\n", GetLastError());
    WriteWholeFile(argv[2], text);
    return 1;
  }
  snprintf(text, sizeof text, "held %lu\n", GetCurrentProcessId());
  WriteWholeFile(argv[2], text);
  Sleep(lifetimeMs);
  CloseHandle(held);
  return 0;
}
