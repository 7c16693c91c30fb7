// Console window focus: bring the program's own console window to the front.
#include "shared/shared.h"

Text TitleToMatch;
HWND FoundWindow = nullptr;
HWND OwnConsoleWindow = nullptr;
Text OwnConsoleTitle;

namespace {

// The tries beyond the first call; each one either lands at once or cannot.
const int32_t FocusAttempts = 3;

// Current Windows refuses the front to a process that is not in the foreground, as once the
// player has taken it; a thread that shares the input of the foreground window's thread may
// take it. A thread that does not answer is never joined: the program would wait with it.
void BringToFront(HWND window) {
  for (int32_t attempt = 0; attempt < FocusAttempts; ++attempt) {
    HWND front = GetForegroundWindow();
    if (front == window) return;
    DWORD ownThread = GetCurrentThreadId();
    DWORD frontThread = front == nullptr ? 0 : GetWindowThreadProcessId(front, nullptr);
    bool joined = frontThread != 0 && frontThread != ownThread && !IsHungAppWindow(front) &&
                  AttachThreadInput(ownThread, frontThread, TRUE);
    SetForegroundWindow(window);
    if (joined) AttachThreadInput(ownThread, frontThread, FALSE);
  }
}

}  // namespace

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

namespace {

// A console keeps a title of up to 32767 UTF-16 units; one call with room for all of them, since
// a title that does not fit comes back as nothing at all.
const int32_t ConsoleTitleRoom = 32768;

Text WideText(const WCHAR* units, int32_t count) {
  return count > 0 ? Text((const char*)units, (size_t)count * sizeof(WCHAR)) : Text();
}

}  // namespace

// The console's whole title in UTF-16 units, two bytes each; empty when it cannot be read.
Text ConsoleTitleUnits() {
  WCHAR* buffer = (WCHAR*)Scratch(ConsoleTitleRoom * (int64_t)sizeof(WCHAR));
  Text title = buffer ? WideText(buffer, (int32_t)GetConsoleTitleW(buffer, ConsoleTitleRoom)) : Text();
  FreeScratch(buffer);
  return title;
}

void NoteOwnConsole() {
  OwnConsoleWindow = GetConsoleWindow();
  OwnConsoleTitle = ConsoleTitleUnits();
}

// The console's own narrow call gives its title in the console's code page, the window calls in
// the program's; the two differ for every letter outside ASCII, so the title is read wide and
// written in the program's code page, as GetWindowTextA gives titles.
Text ConsoleTitle() {
  Text units = ConsoleTitleUnits();
  int count = (int)(units.Size() / sizeof(WCHAR));
  if (count == 0) return Text();
  const WCHAR* wide = (const WCHAR*)units.Bytes();
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide, count, nullptr, 0, nullptr, nullptr);
  char* narrow = (char*)Scratch(bytes);
  Text title;
  if (narrow && WideCharToMultiByte(CP_ACP, 0, wide, count, narrow, bytes, nullptr, nullptr) == bytes)
    title = Mid(Text(narrow, (size_t)bytes), 1, 253);
  FreeScratch(narrow);
  return title;
}

bool IsOwnConsole(HWND window) {
  if (OwnConsoleWindow != nullptr && window == OwnConsoleWindow) return true;
  if (OwnConsoleTitle.Empty()) return false;
  // Room for one unit more than the console's title, so a longer window title never passes for it.
  int32_t units = (int32_t)(OwnConsoleTitle.Size() / sizeof(WCHAR));
  WCHAR* buffer = (WCHAR*)Scratch((units + 2) * (int64_t)sizeof(WCHAR));
  bool same = buffer && WideText(buffer, GetWindowTextW(window, buffer, units + 2)) == OwnConsoleTitle;
  FreeScratch(buffer);
  return same;
}

void FocusOwnConsole() {
  HWND console = FindWindowByTitle(ConsoleTitle());
  SetForegroundWindow(console);
  if (console != nullptr) BringToFront(console);
}
