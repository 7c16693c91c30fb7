// Start-up and end of both programs, and the command tail.
#include "services/services.h"

HANDLE ConsoleOutput = INVALID_HANDLE_VALUE;
HANDLE ConsoleInput = INVALID_HANDLE_VALUE;
static bool InputIsConsole = false;

static Text Tail;

// The tail starts after the program's name and the blanks behind it. A quoted
// name without its closing quote leaves an empty tail rather than reading on.
static const char* TailStart(const char* line) {
  if (!line) return "";
  const unsigned char* p = (const unsigned char*)line;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (!*p) return (const char*)p;
    ++p;
  } else if (*p != ' ') {
    while (*p > 32) ++p;
  }
  while (*p == ' ') ++p;
  return (const char*)p;
}

void StartUp() {
  // The process heap holds every text of the run; without it nothing can run.
  if (!GetProcessHeap()) ExitProcess(255);

  HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE standardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  ConsoleInput = CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  ConsoleOutput = GetConsoleMode(standardOutput, &mode) ? standardOutput : standardError;

  SetConsoleMode(ConsoleOutput, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
  // Raw input: Ctrl+C becomes an ordinary key instead of ending the program.
  InputIsConsole = SetConsoleMode(standardInput, 0) != FALSE;

  CONSOLE_CURSOR_INFO cursor = {0, FALSE};
  bool shown = GetConsoleCursorInfo(ConsoleOutput, &cursor) && cursor.dwSize != 0;
  if (!shown) shown = GetConsoleCursorInfo(standardOutput, &cursor) && cursor.dwSize != 0;
  if (!shown) {
    cursor.dwSize = 10;
    cursor.bVisible = TRUE;
    SetConsoleCursorInfo(ConsoleOutput, &cursor);
  }

  Tail = Text(TailStart(GetCommandLineA()));
  ResetConsole();
  ResetTextFiles();
  SetNumericEnvironment();
}

Text CommandTail() {
  return Tail;
}

bool KeyboardAvailable() {
  return InputIsConsole && ConsoleInput != INVALID_HANDLE_VALUE;
}

void EndProcess(int32_t exitCode) {
  Tail.Release();
  ExitProcess((UINT)exitCode);
}
