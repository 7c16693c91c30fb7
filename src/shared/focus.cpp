// Console window focus: the windows that show the program's own console, and bringing it back to
// the front.
#include "shared/shared.h"

Text TitleToMatch;
HWND FoundWindow = nullptr;
HWND OwnConsoleWindow = nullptr;
HWND OwnHostWindow = nullptr;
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

// The UTF-8 of a title's first TitleLimit units, cut in the caller's buffer; a character whose
// second half lies beyond them is left out whole.
Text TitleText(WCHAR* units, int32_t count) {
  if (count > TitleLimit) count = TitleLimit;
  if (count > 0 && units[count - 1] >= 0xD800 && units[count - 1] < 0xDC00) --count;
  if (count <= 0) return Text();
  units[count] = 0;
  return Utf8FromWide(units);
}

// A console keeps a title of up to 32767 UTF-16 units; one call with room for all of them, since
// a title that does not fit comes back as nothing at all.
const int32_t ConsoleTitleRoom = 32768;

// The classes of the windows that show a console: the classic console's, Windows Terminal's, the
// hidden window behind a pseudo console, and Wine's console.
const char* const ConsoleClasses[] = {"ConsoleWindowClass", "CASCADIA_HOSTING_WINDOW_CLASS",
                                      "PseudoConsoleWindow", "WineConsoleClass"};
// Room for a name longer than any of them, so a longer one never passes for one cut short.
const int32_t ClassRoom = 64;

bool SameName(const WCHAR* name, const char* known) {
  for (; *known != 0; ++name, ++known)
    if (*name != (WCHAR)(unsigned char)*known) return false;
  return *name == 0;
}

bool IsConsoleClass(HWND window) {
  WCHAR name[ClassRoom] = {};
  if (GetClassNameW(window, name, ClassRoom) <= 0) return false;
  for (const char* known : ConsoleClasses)
    if (SameName(name, known)) return true;
  return false;
}

// The window that shows the console: the console's own where it is visible; behind a pseudo
// console, whose window is hidden, the window that owns it, a terminal's, where there is one.
HWND ConsoleHost(HWND console) {
  if (console == nullptr) return nullptr;
  if (IsWindowVisible(console)) return console;
  HWND root = GetAncestor(console, GA_ROOTOWNER);
  return root != nullptr && IsWindowVisible(root) ? root : nullptr;
}

}  // namespace

// Shared by every window-enumeration callback. The buffer is one longer than the count, and
// cleared, so its text always ends inside it.
Text WindowTitle(HWND window) {
  WCHAR buffer[TitleLimit + 2] = {};
  GetWindowTextW(window, buffer, TitleLimit + 1);
  int32_t count = 0;
  while (buffer[count] != 0) ++count;
  return TitleText(buffer, count);
}

Text ConsoleTitle() {
  WCHAR* buffer = (WCHAR*)Scratch(ConsoleTitleRoom * (int64_t)sizeof(WCHAR));
  Text title = buffer ? TitleText(buffer, (int32_t)GetConsoleTitleW(buffer, ConsoleTitleRoom)) : Text();
  FreeScratch(buffer);
  return title;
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
  FoundWindow = nullptr;  // a search that finds nothing gives nothing
  EnumWindows(FocusEnumProc, EnumerationValue);
  return FoundWindow;
}

void NoteOwnConsole() {
  OwnConsoleWindow = GetConsoleWindow();
  OwnHostWindow = ConsoleHost(OwnConsoleWindow);
  OwnConsoleTitle = ConsoleTitle();
}

bool IsOwnConsole(HWND window, const Text& title) {
  if (window != nullptr && (window == OwnConsoleWindow || window == OwnHostWindow)) return true;
  return !OwnConsoleTitle.Empty() && title == OwnConsoleTitle;
}

bool ShowsAConsole(HWND window, const Text& title) {
  return IsOwnConsole(window, title) || IsConsoleClass(window);
}

// The console's window where the system names one that shows; else the window titled as the
// console. With neither, nothing is asked, and the front stays where it is.
void FocusOwnConsole() {
  HWND console = ConsoleHost(GetConsoleWindow());
  if (console == nullptr) console = FindWindowByTitle(ConsoleTitle());
  if (console == nullptr) return;
  SetForegroundWindow(console);
  BringToFront(console);
}
