// Test control of the simulated Win32 layer: script the world, read its logs.
// Every Win32 call of the programs lands in the simulated layer and is logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/win32.h"

namespace sim {

// A fresh world: an 80 x 25 console with the cursor at (0, 0), attribute 7, title "launcher",
// every standard handle on the console, an empty input queue, local time 12:00:00.000,
// no windows, no open files, empty logs, command line "launcher.exe", every fault off.
void Reset();

// ---- Call log: every Win32 call, in order, with its arguments as text.
struct Call {
  std::string name;  // "CreateFileA", "WriteConsoleOutputA", ...
  std::string args;  // e.g. "match.tmp|80000000|0|3|80" for CreateFileA; see each call in the sources
  uint64_t timeMs;   // virtual time when it was made
};
const std::vector<Call>& Calls();
int CountCalls(const std::string& name);
void ClearCalls();

// ---- Process.
void SetCommandLine(const std::string& line);
struct ProcessExit {  // thrown by ExitProcess, so a test can run a whole program
  unsigned code;
};
struct Hang {  // thrown when the program would wait forever (or past the virtual time limit)
  std::string where;
};
void FailProcessHeap(bool fail);        // GetProcessHeap gives the null handle
void FailHeapAllocationsAfter(long n);  // the n+1st HeapAlloc/HeapReAlloc fails; -1: never

// ---- Virtual clock. Sleep, busy loops and timed-out sends move it on.
uint64_t NowMs();
void SetLocalTime(int hour, int minute, int second, int milliseconds);  // time of day at NowMs()
void At(uint64_t timeMs, std::function<void()> action);  // run once when the clock reaches timeMs
void SetTimeLimitMs(uint64_t ms);                        // past this, any wait throws Hang (default 3 600 000)
void SetBusyIterationNs(double ns);                      // virtual cost of one busy-loop iteration (default 1000)
std::vector<int32_t> BusyLoops();                        // count of every busy loop, in order
std::vector<uint32_t> Sleeps();                          // every Sleep, in order

// ---- Console screen buffer (output side).
struct Cell {
  char ch;
  uint16_t attr;
};
void SetBufferSize(int width, int height);  // cells are cleared to blanks with attribute 7
void SetCursor(int x, int y);
Cell CellAt(int x, int y);
std::string RowText(int y);  // the row's characters, trailing blanks removed
int CursorX();
int CursorY();
uint16_t TextAttribute();
void SetTitle(const std::string& title);
DWORD OutputMode();           // mode last set on the console output
DWORD InputMode();            // mode last set on the console input
CONSOLE_CURSOR_INFO Cursor(); // cursor size and visibility
void SetCursorInfo(DWORD size, BOOL visible);
std::vector<int> WriteSizes();  // cells written by each WriteConsoleOutputA, in order

// Standard handles: on the console (default) or redirected to a file (not a console).
void RedirectStdInput(bool redirected);
void RedirectStdOutput(bool redirected);
void RedirectStdError(bool redirected);
void NoConsole(bool none);  // no console at all: console calls fail with error 6, "CONIN$" does not open

// ---- Console input queue.
void PushEvent(const INPUT_RECORD& event);
// A key press and its release. ch 0 means no character; state is dwControlKeyState.
void PushKey(char ch, WORD scan, DWORD state = 0);
void PushKeyDown(char ch, WORD scan, DWORD state = 0);
void PushKeyUp(char ch, WORD scan, DWORD state = 0);
void PushMouse();
void PushFocus();
size_t PendingEvents();
void FailInputCalls(bool fail);  // PeekConsoleInputA and ReadConsoleInputA fail

// ---- Files: the real file system under the current directory; "\" is taken as "/".
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
void HoldFile(const std::string& path);     // another process holds it open with no sharing
void ReleaseFile(const std::string& path);
void SetReadOnly(const std::string& path, bool readOnly);  // opens for writing are denied
void FailReadsAfter(long n);         // the n+1st ReadFile fails; -1: never
void ShortWritesAfter(long n);       // from the n+1st WriteFile on, only half the bytes are written; -1: never
std::vector<std::string> ReadSizes();  // "path:bytes asked" of each ReadFile on a file

// ---- Top-level windows, in enumeration order.
HWND AddWindow(const std::string& title);
void RemoveWindow(HWND window);
void SetWindowTitle(HWND window, const std::string& title);
void SetWindowHung(HWND window, bool hung);             // does not answer messages
void SetWindowClosesOnRequest(HWND window, bool closes);  // WM_CLOSE removes it (default true)
bool WindowExists(HWND window);
struct Message {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  uint64_t timeMs;
};
std::vector<Message> SentMessages();
std::vector<HWND> ForegroundRequests();

// ---- Started programs, sound, MCI.
struct Exec {
  std::string commandLine;
  UINT show;
};
std::vector<Exec> Execs();
void OnWinExec(std::function<void(const Exec&)> hook);  // e.g. add the player's window later
struct Sound {
  bool null;         // the null name: stop
  std::string name;  // when not null
  UINT flags;
};
std::vector<Sound> Sounds();
std::vector<std::string> MciCommands();
void SetMciResult(MCIERROR result);

}  // namespace sim
