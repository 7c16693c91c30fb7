// ptyterm [--size COLUMNS ROWS] JOBDIR
//
// A terminal of the tests' own on a pseudo console, as Windows Terminal and editors' terminals
// host console programs: a top-level window of its own class (OrvTestTerminal), which takes the
// title that the console sends through its output stream, a pseudo console of COLUMNS x ROWS
// (80 x 25 unless told), and in it a step: by default "ptyterm --inside JOBDIR", which starts the
// program of JOBDIR\cmdline. What the pseudo console sends goes to JOBDIR\output as it comes;
// what a test appends to JOBDIR\input is written to the pseudo console's input as typed.
//
// JOBDIR\cmdline    the program's command line, every byte of the file as it stands
// JOBDIR\title      optional: the own step sets the console's title to its bytes before the
//                   start, as cmd's title command does
// JOBDIR\stepline   optional: the step's command line in place of the own step's
// JOBDIR\input      appended by the test while the program runs: the bytes a terminal sends for
//                   the keys typed ("s", "\r", "\x03" for Ctrl+C)
// JOBDIR\output     the pseudo console's output stream, byte for byte
// JOBDIR\window     the terminal's window handle (hex), once it is shown
// JOBDIR\events     "close" for each WM_CLOSE the terminal's window got; it stays open
// JOBDIR\step       the step's process id, once it runs
// JOBDIR\done       the step has ended and the output stream is closed
//
// The own step, inside the pseudo console, writes as runexe does JOBDIR\pid and JOBDIR\exitcode
// (the exit code in decimal, "timeout" or "start-failed ERROR"), and before exitcode
// JOBDIR\console: "class NAME" (what GetConsoleWindow's window is), "before IN OUT ATTRIBUTE" and
// "after IN OUT ATTRIBUTE" (the modes of CONIN$ and CONOUT$ and the text attribute, in hex, as
// the program found them and as it left them).
//
// Under Wine a process started into a pseudo console inherits its starter's standard handles
// instead of the console's; the step hands CONIN$ and CONOUT$ on as the program's own, as Windows
// does by itself.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit.h"

namespace {

const DWORD LimitMs = 120000;

void AppendJobFile(const char* name, const char* bytes, DWORD length) {
  char path[MAX_PATH];
  JobPath(path, name);
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes, length, &written, nullptr);
  CloseHandle(file);
}

// A job file from `offset` on, into `out` (at most `room` bytes); the count read.
DWORD ReadJobFileFrom(const char* name, DWORD offset, char* out, DWORD room) {
  char path[MAX_PATH];
  JobPath(path, name);
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD got = 0;
  if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == offset) {
    if (!ReadFile(file, out, room, &got, nullptr)) got = 0;
  }
  CloseHandle(file);
  return got;
}

// Ctrl+C typed for the program must not end the step; each event is logged, as "ctrl N".
BOOL WINAPI StayOnCtrl(DWORD event) {
  char line[32];
  int length = snprintf(line, sizeof line, "ctrl %lu\n", event);
  AppendJobFile("events", line, static_cast<DWORD>(length));
  return TRUE;
}

// ---- The step inside the pseudo console.

int InsideMain() {
  SetConsoleCtrlHandler(StayOnCtrl, TRUE);
  static char commandLine[32768];
  DWORD length = ReadJobFileFrom("cmdline", 0, commandLine, sizeof commandLine - 1);
  commandLine[length] = 0;
  if (length == 0) {
    WriteJobFile("exitcode", "start-failed no-cmdline\n");
    return 2;
  }
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE input =
      CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, share, &inherited, OPEN_EXISTING, 0, nullptr);
  HANDLE output =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, share, &inherited, OPEN_EXISTING, 0, nullptr);
  char windowClass[256] = "none";
  HWND window = GetConsoleWindow();
  if (window != nullptr && GetClassNameA(window, windowClass, sizeof windowClass) == 0)
    snprintf(windowClass, sizeof windowClass, "unknown");
  char before[96], after[96];
  ConsoleStateText(input, output, before, sizeof before);
  static char title[1024];
  if (ReadJobFileFrom("title", 0, title, sizeof title - 1) > 0) SetConsoleTitleA(title);

  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process;
  memset(&process, 0, sizeof process);
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    WriteStartFailed();
    return 2;
  }
  WritePid(process.dwProcessId);
  bool timedOut = WaitForSingleObject(process.hProcess, LimitMs) != WAIT_OBJECT_0;
  if (timedOut) {
    TerminateProcess(process.hProcess, 0xDEAD);
    WaitForSingleObject(process.hProcess, 5000);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  ConsoleStateText(input, output, after, sizeof after);
  char text[400];
  snprintf(text, sizeof text, "class %s\nbefore %s\nafter %s\n", windowClass, before, after);
  WriteJobFile("console", text);
  WriteExitCode(timedOut, code);
  return 0;
}

// ---- The terminal.

HWND terminalWindow = nullptr;

// The console names its title in the stream as a terminal's title sequence, ESC ] 0 (or 2) ;
// TITLE, ended by BEL or ESC \; the terminal's window takes it, as a terminal shows its tab's.
enum TitleState { Plain, Escape, Bracket, Number, Title, TitleEscape };
TitleState titleState = Plain;
char title[1024];
size_t titleLength = 0;

void TakeTitleBytes(const char* bytes, DWORD length) {
  for (DWORD i = 0; i < length; i++) {
    char ch = bytes[i];
    switch (titleState) {
      case Plain:
        if (ch == 0x1b) titleState = Escape;
        break;
      case Escape:
        titleState = ch == ']' ? Bracket : ch == 0x1b ? Escape : Plain;
        break;
      case Bracket:
        titleState = ch == '0' || ch == '2' ? Number : Plain;
        break;
      case Number:
        titleState = ch == ';' ? Title : Plain;
        titleLength = 0;
        break;
      case Title:
      case TitleEscape:
        if (ch == 7 || (titleState == TitleEscape && ch == '\\')) {
          title[titleLength] = 0;
          SetWindowTextA(terminalWindow, title);
          titleState = Plain;
        } else if (titleState == TitleEscape) {
          titleState = Plain;
        } else if (ch == 0x1b) {
          titleState = TitleEscape;
        } else if (titleLength < sizeof title - 1) {
          title[titleLength++] = ch;
        }
        break;
    }
  }
}

DWORD WINAPI ReadOutput(void* pipe) {
  char block[4096];
  DWORD got = 0;
  while (ReadFile(static_cast<HANDLE>(pipe), block, sizeof block, &got, nullptr) && got > 0) {
    AppendJobFile("output", block, got);
    TakeTitleBytes(block, got);
  }
  return 0;
}

LRESULT CALLBACK TerminalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    AppendJobFile("events", "close\n", 6);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

typedef HRESULT(WINAPI* CreatePseudoConsoleCall)(COORD, HANDLE, HANDLE, DWORD, HPCON*);
typedef void(WINAPI* ClosePseudoConsoleCall)(HPCON);

int TerminalMain(short columns, short rows, char* step) {
  // A terminal has no console of its own; the pseudo console is the only one here.
  FreeConsole();
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto create = reinterpret_cast<CreatePseudoConsoleCall>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "CreatePseudoConsole")));
  auto close = reinterpret_cast<ClosePseudoConsoleCall>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "ClosePseudoConsole")));
  if (create == nullptr || close == nullptr) {
    WriteJobFile("done", "no-pseudo-console\n");
    return 3;
  }
  HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterPlainClass(instance, TerminalProc, "OrvTestTerminal");
  terminalWindow = CreateWindowExA(0, "OrvTestTerminal", "ptyterm", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                   640, 400, nullptr, nullptr, instance, nullptr);
  char text[64];
  snprintf(text, sizeof text, "%p\n", static_cast<void*>(terminalWindow));
  WriteJobFile("window", text);

  HANDLE inputRead = nullptr, inputWrite = nullptr, outputRead = nullptr, outputWrite = nullptr;
  HPCON console = nullptr;
  if (!CreatePipe(&inputRead, &inputWrite, nullptr, 0) ||
      !CreatePipe(&outputRead, &outputWrite, nullptr, 0) ||
      FAILED(create(COORD{columns, rows}, inputRead, outputWrite, 0, &console))) {
    snprintf(text, sizeof text, "start-failed %lu\n", GetLastError());
    WriteJobFile("done", text);
    return 3;
  }
  HANDLE reader = CreateThread(nullptr, 0, ReadOutput, outputRead, 0, nullptr);

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto attributes = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(malloc(size));
  STARTUPINFOEXA startup;
  memset(&startup, 0, sizeof startup);
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION process;
  memset(&process, 0, sizeof process);
  bool started = attributes != nullptr && InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                 UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console,
                                           sizeof console, nullptr, nullptr) &&
                 CreateProcessA(nullptr, step, nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                nullptr, &startup.StartupInfo, &process);
  if (!started) {
    snprintf(text, sizeof text, "start-failed %lu\n", GetLastError());
    WriteJobFile("done", text);
    close(console);
    return 3;
  }
  CloseHandle(inputRead);
  CloseHandle(outputWrite);
  snprintf(text, sizeof text, "%lu\n", process.dwProcessId);
  WriteJobFile("step", text);

  DWORD inputTaken = 0, startTick = GetTickCount();
  for (;;) {
    char typed[256];
    DWORD got = ReadJobFileFrom("input", inputTaken, typed, sizeof typed);
    DWORD written = 0;
    if (got > 0 && WriteFile(inputWrite, typed, got, &written, nullptr)) inputTaken += written;
    DWORD woke = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 10, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) break;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    if (GetTickCount() - startTick > LimitMs + 10000) {
      TerminateProcess(process.hProcess, 0xDEAD);
      break;
    }
  }
  // The console sends what it still holds before its stream ends; the reader drains it meanwhile.
  close(console);
  WaitForSingleObject(reader, 5000);
  CloseHandle(inputWrite);
  DeleteProcThreadAttributeList(attributes);
  free(attributes);
  WriteJobFile("done", "\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--inside") == 0) {
    snprintf(JobDir, sizeof JobDir, "%s", argv[2]);
    return InsideMain();
  }
  short columns = 80, rows = 25;
  int next = 1;
  if (argc > 3 && strcmp(argv[1], "--size") == 0) {
    columns = static_cast<short>(atoi(argv[2]));
    rows = static_cast<short>(atoi(argv[3]));
    next = 4;
  }
  if (next + 1 != argc || columns <= 0 || rows <= 0) {
    fprintf(stderr, "usage: ptyterm [--size COLUMNS ROWS] JOBDIR\n");
    return 2;
  }
  snprintf(JobDir, sizeof JobDir, "%s", argv[next]);
  static char step[32768];
  if (ReadJobFileFrom("stepline", 0, step, sizeof step - 1) == 0) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    snprintf(step, sizeof step, "\"%s\" --inside \"%s\"", self, JobDir);
  }
  return TerminalMain(columns, rows, step);
}
