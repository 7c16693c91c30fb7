// firstcalls OUTFILE launcher|hushbox
//
// Times, in a fresh process, the calls that a minimal run of the program makes
// beyond what a minimal console program does, in the program's order and with
// its arguments (empty tail: the default player's command line, or MCI on the
// quoted empty name). Appends one line to OUTFILE: the mode, then
// "step=milliseconds" for each step.
#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <cstdio>
#include <cstring>

namespace {

LARGE_INTEGER frequency, last;
char line[1024];

void Lap(const char* step) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  size_t used = strlen(line);
  snprintf(line + used, sizeof line - used, " %s=%.2f", step,
           static_cast<double>(now.QuadPart - last.QuadPart) * 1e3 / static_cast<double>(frequency.QuadPart));
  QueryPerformanceCounter(&last);
}

BOOL CALLBACK TitleEnumProc(HWND window, LPARAM) {
  char title[255] = {};
  GetWindowTextA(window, title, 254);
  return TRUE;
}

void FocusOwnConsole() {
  char title[254] = {};
  GetConsoleTitleA(title, 254);
  Lap("console-title");
  EnumWindows(TitleEnumProc, 123);
  Lap("enum-windows");
  SetForegroundWindow(nullptr);
  Lap("foreground");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: firstcalls OUTFILE launcher|hushbox\n");
    return 2;
  }
  bool launcher = strcmp(argv[2], "launcher") == 0;
  snprintf(line, sizeof line, "%s", launcher ? "launcher" : "hushbox");
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&last);
  SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), 0x1E);
  Lap("colours");
  if (launcher) {
    // The player's start: the current folder out of the search, the environment as it was.
    LPWCH environment = GetEnvironmentStringsW();
    SetEnvironmentVariableA("NoDefaultCurrentDirectoryInExePath", "1");
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_MINIMIZE;
    PROCESS_INFORMATION started = {};
    char command[] = "mplayer /play /close ";
    if (CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, environment,
                       nullptr, &startup, &started)) {
      WaitForInputIdle(started.hProcess, 30000);
      CloseHandle(started.hThread);
      CloseHandle(started.hProcess);
    }
    FreeEnvironmentStringsW(environment);
    Lap("player-start");
    FocusOwnConsole();
  } else {
    mciSendStringA("open \"\"", nullptr, 0, nullptr);
    mciSendStringA("play \"\"", nullptr, 0, nullptr);
    Lap("mci-open-play");
    FocusOwnConsole();
    mciSendStringA("close \"\"", nullptr, 0, nullptr);
    Lap("mci-close");
  }
  sndPlaySoundA(nullptr, SND_ASYNC);
  Lap("sound-stop");
  FILE* out = fopen(argv[1], "ab");
  if (!out) return 1;
  fprintf(out, "%s\n", line);
  fclose(out);
  return 0;
}
