// bystanders JOBDIR: many top-level windows of one process, for the runs in which other programs'
// windows crowd the desktop.
//
// JOBDIR\bystanders.cfg, one setting a line:
//   window TITLE   a window shown at the start
//   late TITLE     a window shown only once JOBDIR\raise exists
//   lifetime MS    end after MS ms whatever happens (default 120000)
// Windows are created in the order of their lines, up to 1024 in all. A new window goes on top of
// the others, so once JOBDIR\raise exists the start windows are raised again above everything on
// the desktop (the first one lowest), and the late ones are shown above those: a program that
// enumerates the windows then meets all of these before any window that was there already.
//
// JOBDIR\bystanders.log, one event a line:
//   start PID      first thing, with the process id
//   up N           the N start windows are shown
//   raised N       the start windows are raised and the late ones shown; N windows in all
//   close TITLE    a WM_CLOSE reached that window; it stays open, so every such request is seen
//   exit lifetime  the lifetime is over
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit.h"

namespace {

struct Bystander {
  char title[256];
  bool late;
  HWND window;
};

const int MostWindows = 1024;
Bystander bystanders[MostWindows];
int count = 0;
char logPath[MAX_PATH];
char raisePath[MAX_PATH];
DWORD lifetimeMs = 120000;

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendLogLine(logPath, format, args);
  va_end(args);
}

void TakeConfigLine(const char* word, char* rest) {
  if (rest == nullptr) return;
  bool window = strcmp(word, "window") == 0, late = strcmp(word, "late") == 0;
  if ((window || late) && count < MostWindows) {
    snprintf(bystanders[count].title, sizeof bystanders[count].title, "%s", rest);
    bystanders[count].late = late;
    count++;
  } else if (strcmp(word, "lifetime") == 0) {
    lifetimeMs = static_cast<DWORD>(strtoul(rest, nullptr, 0));
  }
}

LRESULT CALLBACK BystanderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    for (int i = 0; i < count; i++) {
      if (bystanders[i].window == window) Log("close %s", bystanders[i].title);
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void Show(Bystander& bystander, int index) {
  bystander.window =
      CreateWindowExA(0, "OrvBystander", bystander.title, WS_OVERLAPPEDWINDOW, 20 + (index % 40) * 20,
                      20 + (index % 30) * 20, 240, 80, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ShowWindow(bystander.window, SW_SHOWNOACTIVATE);
}

void Raise() {
  for (int i = 0; i < count; i++) {
    if (!bystanders[i].late) {
      SetWindowPos(bystanders[i].window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  for (int i = 0; i < count; i++) {
    if (bystanders[i].late) Show(bystanders[i], i);
  }
  Log("raised %d", count);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc < 2) return 2;
  char configPath[MAX_PATH];
  snprintf(configPath, sizeof configPath, "%s\\bystanders.cfg", __argv[1]);
  snprintf(logPath, sizeof logPath, "%s\\bystanders.log", __argv[1]);
  snprintf(raisePath, sizeof raisePath, "%s\\raise", __argv[1]);
  ForEachConfigLine(configPath, TakeConfigLine);
  Log("start %lu", GetCurrentProcessId());

  RegisterPlainClass(instance, BystanderWindowProc, "OrvBystander");

  int shown = 0;
  for (int i = 0; i < count; i++) {
    if (!bystanders[i].late) {
      Show(bystanders[i], i);
      shown++;
    }
  }
  Log("up %d", shown);

  DWORD startTick = GetTickCount();
  bool raised = false;
  UINT_PTR pollTimer = SetTimer(nullptr, 0, 50, nullptr);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == pollTimer) {
      if (GetTickCount() - startTick >= lifetimeMs) break;
      if (!raised && GetFileAttributesA(raisePath) != INVALID_FILE_ATTRIBUTES) {
        raised = true;
        Raise();
      }
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  Log("exit lifetime");
  return 0;
}
