// Console window focus: bring the program's own console window to the front.
#include "shared/shared.h"

Text TitleToMatch;
HWND FoundWindow = nullptr;
HWND OwnConsoleWindow = nullptr;
Text OwnConsoleTitle;

// Shared by every window-enumeration callback. The buffer is one longer than
// the count, and cleared, so its text always ends inside it.
Text WindowTitle(HWND window) {
  char buffer[255] = {};
  GetWindowTextA(window, buffer, 254);
  return TextFromBuffer(buffer);
}

BOOL CALLBACK FocusEnumProc(HWND window, LPARAM value) {
  (void)value;
  Text title = WindowTitle(window);
  if (!title.Empty() && title == TitleToMatch) {
    FoundWindow = window;
    return 0;
  }
  return -1;
}

HWND FindWindowByTitle(const Text& title) {
  TitleToMatch = title;
  EnumWindows(FocusEnumProc, 123);
  return FoundWindow;
}

Text ConsoleTitle() {
  // Two bytes beyond the size given, so the text ends inside the buffer
  // whatever the call leaves there.
  char buffer[256] = {};
  DWORD length = GetConsoleTitleA(buffer, 254);
  return Mid(TextFromBuffer(buffer), 1, (int32_t)length);
}

void NoteOwnConsole() {
  OwnConsoleWindow = GetConsoleWindow();
  OwnConsoleTitle = ConsoleTitle();
}

bool IsOwnConsole(HWND window, const Text& title) {
  return (OwnConsoleWindow != nullptr && window == OwnConsoleWindow) ||
         (!title.Empty() && title == OwnConsoleTitle);
}

void FocusOwnConsole() {
  SetForegroundWindow(FindWindowByTitle(ConsoleTitle()));
}
