// runexe JOBDIR [LIMIT_MS]
//
// Starts one program in this console with a command line taken byte for byte from JOBDIR\cmdline
// (wine would re-quote arguments), waits for it, and writes its full 32-bit exit code; while it
// waits it turns the lines that a test appends to JOBDIR\keys into console input records.
//
// JOBDIR\cmdline    the whole file is the command line, no byte added or dropped; with the
//                   environment variable ORV_RUNEXE_WIDE set, it is UTF-8 and the program is
//                   started with CreateProcessW, as Explorer and cmd start programs, so that it
//                   gets every character whatever the ANSI code page holds (the variable is not
//                   passed on)
// JOBDIR\keys       appended by the test while the program runs, one event a line:
//                     key CHAR SCAN STATE    a key press and its release
//                     down CHAR SCAN STATE   a key press alone
//                     up CHAR SCAN STATE     a key release alone
//                     mouse X Y              a mouse move
//                     focus                  a focus event
//                   numbers in decimal or 0x hex; CHAR is the ANSI character code (0 for none),
//                   STATE the control key state (LEFT_CTRL_PRESSED = 0x8, SHIFT_PRESSED = 0x10)
// JOBDIR\title     optional: the console's title is set to its bytes before the start, as
//                   cmd's title command does
// JOBDIR\hold      optional: while it exists, the program is not started yet
// JOBDIR\keys.done  how many lines of JOBDIR\keys have been injected
// JOBDIR\pid        the program's process id, once it runs
// JOBDIR\exitcode   at the end: the exit code in decimal, "timeout" when LIMIT_MS (default
//                   120000) ran out and the program was killed, or "start-failed ERROR"
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit.h"

// Reads a whole job file into a fresh zero-terminated buffer; null when it cannot.
static char* ReadJobFile(const char* name, DWORD* length) {
  char path[MAX_PATH];
  JobPath(path, name);
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  DWORD size = GetFileSize(file, nullptr);
  char* data = static_cast<char*>(malloc(size + 1));
  DWORD got = 0;
  if (data == nullptr || !ReadFile(file, data, size, &got, nullptr)) {
    free(data);
    CloseHandle(file);
    return nullptr;
  }
  CloseHandle(file);
  data[got] = 0;
  *length = got;
  return data;
}

// Ctrl+C must reach the program under test as it would from a keyboard; this process only stays.
// A handler routine, unlike SetConsoleCtrlHandler(NULL, TRUE), is not inherited by the child.
static BOOL WINAPI StayOnCtrl(DWORD) {
  return TRUE;
}

static HANDLE consoleInput = INVALID_HANDLE_VALUE;

static void InjectKey(bool down, unsigned ch, unsigned scan, unsigned state) {
  INPUT_RECORD record;
  memset(&record, 0, sizeof record);
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(scan);
  record.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(MapVirtualKeyA(scan, MAPVK_VSC_TO_VK));
  record.Event.KeyEvent.uChar.AsciiChar = static_cast<CHAR>(ch);
  record.Event.KeyEvent.dwControlKeyState = state;
  DWORD written = 0;
  WriteConsoleInputA(consoleInput, &record, 1, &written);
}

static void InjectLine(char* line) {
  char* words[5] = {};
  int count = 0;
  for (char* word = strtok(line, " \t\r"); word != nullptr && count < 5; word = strtok(nullptr, " \t\r")) {
    words[count++] = word;
  }
  if (count == 0) return;
  unsigned numbers[4] = {};
  for (int i = 1; i < count; i++) numbers[i - 1] = static_cast<unsigned>(strtoul(words[i], nullptr, 0));
  INPUT_RECORD record;
  memset(&record, 0, sizeof record);
  DWORD written = 0;
  if (strcmp(words[0], "key") == 0) {
    InjectKey(true, numbers[0], numbers[1], numbers[2]);
    InjectKey(false, numbers[0], numbers[1], numbers[2]);
  } else if (strcmp(words[0], "down") == 0) {
    InjectKey(true, numbers[0], numbers[1], numbers[2]);
  } else if (strcmp(words[0], "up") == 0) {
    InjectKey(false, numbers[0], numbers[1], numbers[2]);
  } else if (strcmp(words[0], "mouse") == 0) {
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwMousePosition.X = static_cast<SHORT>(numbers[0]);
    record.Event.MouseEvent.dwMousePosition.Y = static_cast<SHORT>(numbers[1]);
    record.Event.MouseEvent.dwEventFlags = MOUSE_MOVED;
    WriteConsoleInputA(consoleInput, &record, 1, &written);
  } else if (strcmp(words[0], "focus") == 0) {
    record.EventType = FOCUS_EVENT;
    record.Event.FocusEvent.bSetFocus = TRUE;
    WriteConsoleInputA(consoleInput, &record, 1, &written);
  }
}

// Injects every complete line of the key file past the bytes already taken.
static DWORD keysTaken = 0;
static unsigned linesTaken = 0;
static void TakeNewKeys() {
  DWORD length = 0;
  char* data = ReadJobFile("keys", &length);
  if (data == nullptr) return;
  bool any = false;
  while (keysTaken < length) {
    char* start = data + keysTaken;
    char* end = static_cast<char*>(memchr(start, '\n', length - keysTaken));
    if (end == nullptr) break;  // the test is still writing this line
    *end = 0;
    keysTaken += static_cast<DWORD>(end - start) + 1;
    InjectLine(start);
    linesTaken++;
    any = true;
  }
  free(data);
  if (any) {
    char count[32];
    snprintf(count, sizeof count, "%u\n", linesTaken);
    WriteJobFile("keys.done", count);
  }
}

// The program under test, with the command line as ANSI bytes or, asked for, as UTF-8 through
// the wide call.
static bool StartProgram(char* commandLine, DWORD length, PROCESS_INFORMATION* process) {
  if (GetEnvironmentVariableW(L"ORV_RUNEXE_WIDE", nullptr, 0) == 0) {
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    return CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          process);
  }
  SetEnvironmentVariableW(L"ORV_RUNEXE_WIDE", nullptr);
  int units = MultiByteToWideChar(CP_UTF8, 0, commandLine, static_cast<int>(length), nullptr, 0);
  WCHAR* wide = static_cast<WCHAR*>(calloc(static_cast<size_t>(units) + 1, sizeof(WCHAR)));
  if (wide == nullptr) return false;
  MultiByteToWideChar(CP_UTF8, 0, commandLine, static_cast<int>(length), wide, units);
  STARTUPINFOW startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  BOOL started =
      CreateProcessW(nullptr, wide, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, process);
  free(wide);
  return started;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: runexe JOBDIR [LIMIT_MS]\n");
    return 2;
  }
  snprintf(JobDir, sizeof JobDir, "%s", argv[1]);
  DWORD limitMs = argc > 2 ? static_cast<DWORD>(strtoul(argv[2], nullptr, 0)) : 120000;

  DWORD length = 0;
  char* commandLine = ReadJobFile("cmdline", &length);
  if (commandLine == nullptr) {
    WriteJobFile("exitcode", "start-failed no-cmdline\n");
    return 2;
  }
  SetConsoleCtrlHandler(StayOnCtrl, TRUE);
  DWORD titleLength = 0;
  char* title = ReadJobFile("title", &titleLength);
  if (title != nullptr) SetConsoleTitleA(title);
  free(title);
  char holdPath[MAX_PATH];
  JobPath(holdPath, "hold");
  DWORD holdStart = GetTickCount();
  while (GetFileAttributesA(holdPath) != INVALID_FILE_ATTRIBUTES && GetTickCount() - holdStart < limitMs) {
    Sleep(10);
  }
  consoleInput = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);

  PROCESS_INFORMATION process;
  memset(&process, 0, sizeof process);
  if (!StartProgram(commandLine, length, &process)) {
    WriteStartFailed();
    return 2;
  }
  WritePid(process.dwProcessId);

  DWORD startTick = GetTickCount();
  bool timedOut = false;
  for (;;) {
    TakeNewKeys();
    if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
    if (GetTickCount() - startTick > limitMs) {
      TerminateProcess(process.hProcess, 0xDEAD);
      WaitForSingleObject(process.hProcess, 5000);
      timedOut = true;
      break;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  WriteExitCode(timedOut, code);
  return 0;
}
