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

// Written beside the marker and moved over it, so a reader never sees half a line.
static void WriteMarker(const char* marker, const char* text) {
  char temp[MAX_PATH];
  snprintf(temp, sizeof temp, "%s.tmp", marker);
  HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  CloseHandle(file);
  MoveFileExA(temp, marker, MOVEFILE_REPLACE_EXISTING);
}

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
    WriteMarker(argv[2], text);
    return 1;
  }
  snprintf(text, sizeof text, "held %lu\n", GetCurrentProcessId());
  WriteMarker(argv[2], text);
  Sleep(lifetimeMs);
  CloseHandle(held);
  return 0;
}
