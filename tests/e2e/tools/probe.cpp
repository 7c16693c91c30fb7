// probe: a console program that shows the e2e tests what runexe and the console hand to a program.
//
// It writes its command line, byte for byte, to probe.cmdline in the working folder, then follows
// probe.cfg from the working folder, one step a line, in order:
//   mode M         set the console mode of standard input to M (0: raw, Ctrl+C is a key)
//   cells A TEXT   write TEXT as cells with attribute A at the cursor, then move the cursor past them
//   keys N         take N key presses from the console input, appending "CHAR SCAN STATE" lines
//                  (decimal; releases and other events are skipped) to probe.keys
//   info           append "buffer W H cursor X Y title TITLE" to probe.info
//   state          append "input MODE output MODE attribute A cursor SIZE VISIBLE" (hex, then
//                  decimal) to probe.state: what a program leaves to the next in the console
//   host           append "class CLASS visible V root ROOT" to probe.host, for the window that
//                  GetConsoleWindow gives: its class, IsWindowVisible (1 or 0), and its root owner
//                  as "self", "none", or the root owner's class
//   mark NAME      create the empty file NAME (tells the test that the steps before it are done)
//   exit N         end with exit code N (a number up to 0xFFFFFFFF)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static void Append(const char* name, const char* text, DWORD length) {
  HANDLE file = CreateFileA(name, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text, length, &written, nullptr);
  CloseHandle(file);
}

static void WriteCells(HANDLE output, unsigned attribute, const char* text) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return;
  CHAR_INFO cells[256];
  int count = 0;
  for (; text[count] != 0 && count < 256; count++) {
    cells[count].Char.AsciiChar = text[count];
    cells[count].Attributes = static_cast<WORD>(attribute);
  }
  COORD size = {static_cast<SHORT>(count), 1};
  COORD origin = {0, 0};
  SMALL_RECT region = {info.dwCursorPosition.X, info.dwCursorPosition.Y,
                       static_cast<SHORT>(info.dwCursorPosition.X + count - 1), info.dwCursorPosition.Y};
  WriteConsoleOutputA(output, cells, size, origin, &region);
  COORD cursor = {static_cast<SHORT>(info.dwCursorPosition.X + count), info.dwCursorPosition.Y};
  SetConsoleCursorPosition(output, cursor);
}

static void TakeKeys(HANDLE input, int wanted) {
  while (wanted > 0) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputA(input, &record, 1, &got) || got == 0) return;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    char line[64];
    int length = snprintf(line, sizeof line, "%u %u %lu\n",
                          static_cast<unsigned char>(record.Event.KeyEvent.uChar.AsciiChar),
                          record.Event.KeyEvent.wVirtualScanCode, record.Event.KeyEvent.dwControlKeyState);
    Append("probe.keys", line, static_cast<DWORD>(length));
    wanted--;
  }
}

static void WriteInfo(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  memset(&info, 0, sizeof info);
  GetConsoleScreenBufferInfo(output, &info);
  char title[256] = {};
  GetConsoleTitleA(title, sizeof title);
  char line[400];
  int length = snprintf(line, sizeof line, "buffer %d %d cursor %d %d title %s\n", info.dwSize.X,
                        info.dwSize.Y, info.dwCursorPosition.X, info.dwCursorPosition.Y, title);
  Append("probe.info", line, static_cast<DWORD>(length));
}

static void WriteState(HANDLE input, HANDLE output) {
  DWORD inputMode = 0, outputMode = 0;
  GetConsoleMode(input, &inputMode);
  GetConsoleMode(output, &outputMode);
  CONSOLE_SCREEN_BUFFER_INFO info;
  memset(&info, 0, sizeof info);
  GetConsoleScreenBufferInfo(output, &info);
  CONSOLE_CURSOR_INFO cursor = {0, FALSE};
  GetConsoleCursorInfo(output, &cursor);
  char line[200];
  int length = snprintf(line, sizeof line, "input %lx output %lx attribute %x cursor %lu %d\n", inputMode,
                        outputMode, info.wAttributes, cursor.dwSize, cursor.bVisible ? 1 : 0);
  Append("probe.state", line, static_cast<DWORD>(length));
}

static void WriteHost() {
  HWND console = GetConsoleWindow();
  char name[256] = "(none)";
  char root[256] = "none";
  if (console != nullptr) {
    GetClassNameA(console, name, sizeof name);
    HWND owner = GetAncestor(console, GA_ROOTOWNER);
    if (owner == console)
      strcpy(root, "self");
    else if (owner != nullptr)
      GetClassNameA(owner, root, sizeof root);
  }
  char line[600];
  int length = snprintf(line, sizeof line, "class %s visible %d root %s\n", name,
                        console != nullptr && IsWindowVisible(console) ? 1 : 0, root);
  Append("probe.host", line, static_cast<DWORD>(length));
}

int main() {
  const char* commandLine = GetCommandLineA();
  Append("probe.cmdline", commandLine, static_cast<DWORD>(strlen(commandLine)));

  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  FILE* config = fopen("probe.cfg", "r");
  if (config == nullptr) return 0;
  char line[512];
  unsigned exitCode = 0;
  while (fgets(line, sizeof line, config) != nullptr) {
    line[strcspn(line, "\r\n")] = 0;
    char* rest = strchr(line, ' ');
    if (rest != nullptr) *rest++ = 0;
    if (strcmp(line, "mode") == 0 && rest != nullptr) {
      SetConsoleMode(input, static_cast<DWORD>(strtoul(rest, nullptr, 0)));
    } else if (strcmp(line, "cells") == 0 && rest != nullptr) {
      char* text = nullptr;
      unsigned attribute = static_cast<unsigned>(strtoul(rest, &text, 0));
      if (*text == ' ') text++;
      WriteCells(output, attribute, text);
    } else if (strcmp(line, "keys") == 0 && rest != nullptr) {
      TakeKeys(input, atoi(rest));
    } else if (strcmp(line, "mark") == 0 && rest != nullptr) {
      Append(rest, "", 0);
    } else if (strcmp(line, "info") == 0) {
      WriteInfo(output);
    } else if (strcmp(line, "state") == 0) {
      WriteState(input, output);
    } else if (strcmp(line, "host") == 0) {
      WriteHost();
    } else if (strcmp(line, "exit") == 0 && rest != nullptr) {
      exitCode = static_cast<unsigned>(strtoul(rest, nullptr, 0));
      break;
    }
  }
  fclose(config);
  ExitProcess(exitCode);
}
