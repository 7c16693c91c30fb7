// winlist: prints every top-level window, one a line, in the order EnumWindows reports them:
//   HANDLE VISIBLE FOREGROUND PID TITLE
// with VISIBLE and FOREGROUND as 1 or 0 and the title as GetWindowTextA gives it.
// winlist kill PID...: ends those processes (a test's leftovers), exit code 1 if one would not end.
// winlist close TEXT: sends WM_CLOSE to the first window whose title contains TEXT; exit code 1 when
// there is none, 2 when the window did not answer within 3 s.
// winlist raise HANDLE: puts that window (hex, as listed) on top of the others without activating
// it, so EnumWindows reports it first; exit code 1 when it cannot.
// winlist front LOG MS: for MS ms, appends a line "HANDLE PID TITLE" to LOG whenever
// GetForegroundWindow gives another window (the first line is the window in front at the start).
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit.h"

static BOOL CALLBACK ListEnumProc(HWND window, LPARAM foreground) {
  char title[512] = {};
  GetWindowTextA(window, title, sizeof title);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  printf("%p %d %d %lu %s\n", static_cast<void*>(window), IsWindowVisible(window) ? 1 : 0,
         window == reinterpret_cast<HWND>(foreground) ? 1 : 0, pid, title);
  return TRUE;
}

static const char* wantedPart = nullptr;
static HWND wantedWindow = nullptr;
static BOOL CALLBACK CloseEnumProc(HWND window, LPARAM) {
  char title[512] = {};
  GetWindowTextA(window, title, sizeof title);
  if (strstr(title, wantedPart) == nullptr) return TRUE;
  wantedWindow = window;
  return FALSE;
}

static void AppendTo(const char* path, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendLogLine(path, format, args);
  va_end(args);
}

static void LogFront(const char* path, DWORD limitMs) {
  DWORD startTick = GetTickCount();
  HWND last = reinterpret_cast<HWND>(-1);
  while (GetTickCount() - startTick < limitMs) {
    HWND front = GetForegroundWindow();
    if (front != last) {
      char title[512] = {};
      if (front != nullptr) GetWindowTextA(front, title, sizeof title);
      DWORD pid = 0;
      if (front != nullptr) GetWindowThreadProcessId(front, &pid);
      AppendTo(path, "%p %lu %s", static_cast<void*>(front), pid, title);
      last = front;
    }
    Sleep(10);
  }
}

int main(int argc, char** argv) {
  if (argc > 3 && strcmp(argv[1], "front") == 0) {
    LogFront(argv[2], static_cast<DWORD>(strtoul(argv[3], nullptr, 0)));
    return 0;
  }
  if (argc > 2 && strcmp(argv[1], "raise") == 0) {
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(strtoull(argv[2], nullptr, 16)));
    return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE) ? 0 : 1;
  }
  if (argc > 2 && strcmp(argv[1], "close") == 0) {
    wantedPart = argv[2];
    EnumWindows(CloseEnumProc, 0);
    if (wantedWindow == nullptr) return 1;
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(wantedWindow, WM_CLOSE, 0, 0, SMTO_NORMAL, 3000, &result) ? 0 : 2;
  }
  if (argc > 1 && strcmp(argv[1], "kill") == 0) {
    int failed = 0;
    for (int i = 2; i < argc; i++) {
      // PID:NAME ends the process only while its program is still NAME.exe: Wine hands a pid
      // out again at once, so a player that ended by itself may have left its pid to a program
      // of another test.
      char* end = nullptr;
      DWORD pid = strtoul(argv[i], &end, 0);
      const char* image = *end == ':' ? end + 1 : nullptr;
      HANDLE process =
          OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
      if (process == nullptr) continue;  // gone already
      if (image) {
        char path[MAX_PATH * 4] = {0};
        DWORD size = sizeof path;
        const char* base =
            QueryFullProcessImageNameA(process, 0, path, &size) ? strrchr(path, '\\') : nullptr;
        if (!base || _stricmp(base + 1, image) != 0) {
          CloseHandle(process);
          continue;  // another program's by now
        }
      }
      TerminateProcess(process, 0xDEAD);
      if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) failed = 1;
      CloseHandle(process);
    }
    return failed;
  }
  EnumWindows(ListEnumProc, reinterpret_cast<LPARAM>(GetForegroundWindow()));
  fflush(stdout);
  return 0;
}
