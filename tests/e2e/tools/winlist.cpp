// winlist: prints every top-level window, one a line, in the order EnumWindows reports them:
//   HANDLE VISIBLE FOREGROUND PID TITLE
// with VISIBLE and FOREGROUND as 1 or 0 and the title as GetWindowTextA gives it.
// winlist kill PID...: ends those processes (a test's leftovers), exit code 1 if one would not end.
// winlist close TEXT: sends WM_CLOSE to the first window whose title contains TEXT; exit code 1 when
// there is none, 2 when the window did not answer within 3 s.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int main(int argc, char** argv) {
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
      HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, strtoul(argv[i], nullptr, 0));
      if (process == nullptr) continue;  // gone already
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
