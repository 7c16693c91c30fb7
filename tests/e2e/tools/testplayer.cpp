// testplayer: a stand-in for an outside media player, and for bystander windows.
//
// Configuration: the file named by the environment variable ORV_TESTPLAYER_CFG, or else the file
// beside the program with its extension replaced by ".cfg" (mplayer.exe reads mplayer.cfg). One
// setting a line:
//   log PATH             where the log goes (default: beside the program, extension ".log")
//   window DELAY TITLE   open a top-level window titled TITLE (the rest of the line) DELAY ms
//                        after the start; any number of these, in any order
//   hang                 stop handling messages once every window is up, as a hung player does
//   keepopen             log WM_CLOSE but leave the window open, as a player that asks first
//   front                take the front (SetForegroundWindow) with each window as it is shown
//   exit                 log the start and end at once, showing nothing
//   lifetime MS          end after MS ms whatever happens (default 120000)
//   env NAME             log the environment variable NAME at the start; up to 4 of these
//   class NAME           the windows' class (default OrvTestPlayer), to stand in for a terminal's
// With no window line the program shows nothing and waits out its lifetime.
//
// Log, one event a line, appended (several players may share one log):
//   start PID            first thing, with the process id
//   cmdline TEXT         the command line in UTF-8, from GetCommandLineW, so that every character
//                        shows whatever the ANSI code page holds
//   show N               the window-show value of the start (-1 when the starter gave none)
//   env NAME=VALUE       or "env NAME unset", for each env line of the configuration
//   window TITLE         a window has been shown
//   front N TITLE        with front: what SetForegroundWindow gave for that window
//   close TITLE          WM_CLOSE reached the window
//   hang                 messages are no longer handled
//   exit REASON          the program ends: closed (its last window closed), lifetime, at-once
//
// The message loop starts at once: a starter may wait for the program to become input-idle.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit.h"

namespace {

struct PlannedWindow {
  DWORD delay;
  char title[256];
  UINT_PTR timer;
  HWND window;
  bool shown;
  bool open;
};

PlannedWindow planned[32];
int plannedCount = 0;
char logPath[MAX_PATH];
bool hang = false;
bool keepOpen = false;
bool takeFront = false;
bool exitAtOnce = false;
DWORD lifetimeMs = 120000;
char envNames[4][64];
char windowClass[64] = "OrvTestPlayer";
int envCount = 0;
int showCommand = SW_SHOWNORMAL;

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendLogLine(logPath, format, args);
  va_end(args);
}

// The program's own path with its extension replaced.
void BesideProgram(char* out, const char* extension) {
  GetModuleFileNameA(nullptr, out, MAX_PATH);
  char* dot = strrchr(out, '.');
  char* slash = strrchr(out, '\\');
  if (dot != nullptr && (slash == nullptr || dot > slash)) *dot = 0;
  strncat(out, extension, MAX_PATH - strlen(out) - 1);
}

void TakeConfigLine(const char* word, char* rest) {
  if (strcmp(word, "log") == 0 && rest != nullptr) {
    snprintf(logPath, sizeof logPath, "%s", rest);
  } else if (strcmp(word, "window") == 0 && rest != nullptr && plannedCount < 32) {
    PlannedWindow& plan = planned[plannedCount++];
    char* title = nullptr;
    plan.delay = static_cast<DWORD>(strtoul(rest, &title, 0));
    if (*title == ' ') title++;
    snprintf(plan.title, sizeof plan.title, "%s", title);
  } else if (strcmp(word, "hang") == 0) {
    hang = true;
  } else if (strcmp(word, "keepopen") == 0) {
    keepOpen = true;
  } else if (strcmp(word, "front") == 0) {
    takeFront = true;
  } else if (strcmp(word, "exit") == 0) {
    exitAtOnce = true;
  } else if (strcmp(word, "env") == 0 && rest != nullptr && envCount < 4) {
    snprintf(envNames[envCount++], sizeof envNames[0], "%s", rest);
  } else if (strcmp(word, "class") == 0 && rest != nullptr) {
    snprintf(windowClass, sizeof windowClass, "%s", rest);
  } else if (strcmp(word, "lifetime") == 0 && rest != nullptr) {
    lifetimeMs = static_cast<DWORD>(strtoul(rest, nullptr, 0));
  }
}

void ReadConfig() {
  char path[MAX_PATH];
  DWORD fromEnv = GetEnvironmentVariableA("ORV_TESTPLAYER_CFG", path, sizeof path);
  if (fromEnv == 0 || fromEnv >= sizeof path) BesideProgram(path, ".cfg");
  BesideProgram(logPath, ".log");
  ForEachConfigLine(path, TakeConfigLine);
}

void LogCommandLine() {
  const WCHAR* wide = GetCommandLineW();
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  char* text = static_cast<char*>(malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
  if (text == nullptr) return;
  text[0] = 0;
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, bytes, nullptr, nullptr);
  Log("cmdline %s", text);
  free(text);
}

[[noreturn]] void End(const char* reason) {
  Log("exit %s", reason);
  ExitProcess(0);
}

LRESULT CALLBACK PlayerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    for (int i = 0; i < plannedCount; i++) {
      if (planned[i].window != window) continue;
      Log("close %s", planned[i].title);
      if (keepOpen) return 0;
      planned[i].open = false;
    }
    // Wine takes about 2 s to destroy a window under Xvfb; the sender of WM_CLOSE need not wait.
    PostMessageA(window, WM_APP, 0, 0);
    return 0;
  }
  if (message == WM_APP) {
    DestroyWindow(window);
    bool anyLeft = false;
    for (int i = 0; i < plannedCount; i++) anyLeft = anyLeft || !planned[i].shown || planned[i].open;
    if (!anyLeft) PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void ShowPlanned(PlannedWindow& plan) {
  plan.window =
      CreateWindowExA(0, windowClass, plan.title, WS_OVERLAPPEDWINDOW, 40 + 30 * plannedCount,
                      40 + 30 * plannedCount, 320, 120, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ShowWindow(plan.window, showCommand);
  plan.shown = true;
  plan.open = plan.window != nullptr;
  Log("window %s", plan.title);
  if (takeFront) Log("front %d %s", SetForegroundWindow(plan.window) ? 1 : 0, plan.title);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  DWORD startTick = GetTickCount();
  ReadConfig();
  Log("start %lu", GetCurrentProcessId());
  LogCommandLine();
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  bool showGiven = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0;
  Log("show %d", showGiven ? static_cast<int>(startup.wShowWindow) : -1);
  if (showGiven) showCommand = startup.wShowWindow;
  for (int i = 0; i < envCount; i++) {
    char value[512];
    DWORD length = GetEnvironmentVariableA(envNames[i], value, sizeof value);
    if (length == 0 || length >= sizeof value)
      Log("env %s unset", envNames[i]);
    else
      Log("env %s=%s", envNames[i], value);
  }
  if (exitAtOnce) End("at-once");

  RegisterPlainClass(instance, PlayerWindowProc, windowClass);

  for (int i = 0; i < plannedCount; i++) planned[i].timer = SetTimer(nullptr, 0, planned[i].delay, nullptr);
  UINT_PTR lifetimeTimer = SetTimer(nullptr, 0, lifetimeMs, nullptr);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr) {
      if (message.wParam == lifetimeTimer) End("lifetime");
      bool allShown = true;
      for (int i = 0; i < plannedCount; i++) {
        if (!planned[i].shown && planned[i].timer == message.wParam) {
          KillTimer(nullptr, planned[i].timer);
          ShowPlanned(planned[i]);
        }
        allShown = allShown && planned[i].shown;
      }
      if (hang && allShown && plannedCount > 0) {
        Log("hang");
        DWORD spent = GetTickCount() - startTick;
        Sleep(spent < lifetimeMs ? lifetimeMs - spent : 0);
        End("lifetime");
      }
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  End("closed");
}
