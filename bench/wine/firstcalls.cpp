// firstcalls OUTFILE|- launcher|hushbox
//
// The system calls of a minimal run of the program (empty tail, a two-line
// script "0", "0" in match.tmp, one key queued), made in the program's order
// and with its arguments, and nothing else: start-up, colours, the default
// player's start (with the current folder out of the search, as launcher
// starts it) or MCI on the quoted empty name, the console's focus,
// the script read in 128-byte blocks and rewritten with the cursor row (every
// file call between two SetErrorMode calls), the closing key wait, the sound
// stopped, the console's attribute and modes put back. Timed whole, it is the
// floor of the program's whole run; with an OUTFILE it appends one line to
// it: the mode, then "step=milliseconds" for each step. With "-" it writes
// nothing.
#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <cstdio>
#include <cstring>

namespace {

LARGE_INTEGER frequency, last;
char line[1024];
const UINT QuietErrors = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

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

HANDLE QuietCreate(DWORD access, DWORD disposition) {
  UINT previous = SetErrorMode(QuietErrors);
  HANDLE file = CreateFileA("match.tmp", access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  SetErrorMode(previous);
  return file;
}

void QuietSeek(HANDLE file) {
  UINT previous = SetErrorMode(QuietErrors);
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  SetErrorMode(previous);
}

DWORD QuietRead(HANDLE file, char* buffer) {
  UINT previous = SetErrorMode(QuietErrors);
  DWORD got = 0;
  ReadFile(file, buffer, 128, &got, nullptr);
  SetErrorMode(previous);
  return got;
}

void QuietWrite(HANDLE file, const char* bytes, DWORD size) {
  UINT previous = SetErrorMode(QuietErrors);
  DWORD written = 0;
  WriteFile(file, bytes, size, &written, nullptr);
  SetErrorMode(previous);
}

void QuietSetEnd(HANDLE file) {
  UINT previous = SetErrorMode(QuietErrors);
  SetEndOfFile(file);
  SetErrorMode(previous);
}

void QuietClose(HANDLE file) {
  UINT previous = SetErrorMode(QuietErrors);
  CloseHandle(file);
  SetErrorMode(previous);
}

// The script: one block with both lines, then the block of 0 bytes that shows its end.
void ReadScript() {
  char buffer[128];
  HANDLE file = QuietCreate(GENERIC_READ, OPEN_EXISTING);
  QuietSeek(file);
  while (QuietRead(file, buffer) > 0) {
  }
  QuietClose(file);
}

void WriteRow(HANDLE output) {
  HANDLE file = QuietCreate(GENERIC_WRITE, OPEN_ALWAYS);
  QuietSeek(file);
  QuietSetEnd(file);
  CONSOLE_SCREEN_BUFFER_INFO screen;
  int row = GetConsoleScreenBufferInfo(output, &screen) ? screen.dwCursorPosition.Y : 0;
  char number[16];
  int size = snprintf(number, sizeof number, " %d ", row);
  QuietWrite(file, number, static_cast<DWORD>(size));
  QuietWrite(file, "\r\n", 2);
  QuietSetEnd(file);
  QuietClose(file);
}

// After a pause of 1 ms, every waiting event is looked at and taken until a key press comes;
// between looks the wait rests on the console input handle.
void WaitKey(HANDLE input) {
  Sleep(1);
  for (;;) {
    for (;;) {
      INPUT_RECORD event;
      DWORD count = 0;
      if (!PeekConsoleInputA(input, &event, 1, &count)) return;
      if (count == 0) break;
      INPUT_RECORD taken;
      if (!ReadConsoleInputA(input, &taken, 1, &count) || count == 0) return;
      if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown) return;
    }
    if (WaitForSingleObject(input, INFINITE) == WAIT_FAILED) Sleep(1);
  }
}

// The programs' handler puts the console back; here there is nothing to put back.
BOOL WINAPI KeepsNothing(DWORD) {
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: firstcalls OUTFILE|- launcher|hushbox\n");
    return 2;
  }
  bool launcher = strcmp(argv[2], "launcher") == 0;
  snprintf(line, sizeof line, "%s", launcher ? "launcher" : "hushbox");
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&last);

  GetProcessHeap();
  HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE standardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE input = CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  HANDLE output = GetConsoleMode(standardOutput, &mode) ? standardOutput : standardError;
  DWORD inputMode = 0;
  GetConsoleMode(standardInput, &inputMode);
  CONSOLE_SCREEN_BUFFER_INFO found;
  GetConsoleScreenBufferInfo(output, &found);
  SetConsoleCtrlHandler(KeepsNothing, TRUE);
  SetConsoleMode(output, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
  SetConsoleMode(standardInput, 0);
  CONSOLE_CURSOR_INFO cursor;
  GetConsoleCursorInfo(output, &cursor);
  GetCommandLineA();
  Lap("start-up");

  SetConsoleTextAttribute(output, 0x1E);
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
  } else {
    mciSendStringA("open \"\"", nullptr, 0, nullptr);
    mciSendStringA("play \"\"", nullptr, 0, nullptr);
    Lap("mci-open-play");
  }
  FocusOwnConsole();
  ReadScript();
  Lap("script-read");
  WriteRow(output);
  Lap("script-write");
  WaitKey(input);
  Lap("key-wait");
  if (!launcher) {
    mciSendStringA("close \"\"", nullptr, 0, nullptr);
    Lap("mci-close");
  }
  sndPlaySoundA(nullptr, SND_ASYNC);
  Lap("sound-stop");
  SetConsoleTextAttribute(output, found.wAttributes);
  SetConsoleMode(output, mode);
  SetConsoleMode(standardInput, inputMode);
  Lap("console-restore");
  if (strcmp(argv[1], "-") != 0) {
    FILE* out = fopen(argv[1], "ab");
    if (!out) return 1;
    fprintf(out, "%s\n", line);
    fclose(out);
  }
  ExitProcess(0);
}
