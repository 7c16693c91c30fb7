// Test control of the simulated Win32 layer: script the world, read its logs.
// Every Win32 call of the programs lands in the simulated layer and is logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/win32.h"

namespace sim {

// A fresh world: an 80 x 25 console with the cursor at (0, 0), attribute 7, title "launcher",
// output mode 3, input mode 0x1F7 (what a new console has), cursor size 25 and visible,
// every standard handle on the console, an empty input queue, virtual time 0,
// local time 12:00:00.000 on Monday 2001-01-01, no windows, no open files (every handle the
// sim still had open is closed), empty logs, command line "launcher.exe", no scheduled
// actions, no start hook, no MCI hook, MCI result 0, no short names, the environment of two entries, startup
// flags 0, no windows, messages or timers of the program's own, last error 0, error mode 0, an
// empty fault table; no foreground window, no console window, no input attachments, the
// foreground unlocked, no console control handlers and Ctrl+C not ignored; the program's own file
// C:\orv\launcher.exe.
void Reset();

// ---- Faults. A fault fails the nth call of its name, counted from when the fault is set (1: the
// next one), once or, with fromThenOn, that call and every later one. Several faults may name one
// call; each counts every call of its name. A failed call logs as usual, sets the last error to
// the fault's error and returns its failure result at once, changing nothing (not even its output
// arguments) and recording nothing in the lists below. WritesHalf makes WriteFile on a file write
// the first half of the bytes before it fails, as a full disk does (give it ERROR_DISK_FULL); any
// other call fails with it as with Fails. The heap calls consult the table but are neither logged
// nor in FailedCalls.
//
// FailingCalls below names every simulated call that can fail, once; InjectFault refuses any
// other name, such as the calls that cannot fail on Windows (GetCommandLineW, ExitProcess,
// GetLocalTime, Sleep, GetLastError, SetErrorMode, GetACP, QueryPerformanceCounter,
// QueryPerformanceFrequency, GetCurrentThreadId, GetStartupInfoA, FreeEnvironmentStringsW,
// DispatchMessageA), HeapFree, and SimNoteBusyLoop, which is no Win32 call.
enum class FaultKind { None, Fails, WritesHalf };
struct Fault {
  std::string call;  // "ReadFile", "PeekConsoleInputA", ...
  long nth = 1;
  bool fromThenOn = false;
  DWORD error = ERROR_GEN_FAILURE;
  FaultKind kind = FaultKind::Fails;
};
void InjectFault(const Fault& fault);  // throws for a full table, a name not in FailingCalls, nth < 1 or None
void ClearFaults();

// A call that can fail, and its failure result: failed() makes the call once, with the fault
// set, and tells whether it gave that result (error: the fault's error, which mciSendStringW and
// mciSendCommandW give as their result). A new simulated call that can fail is one line here;
// the check at the top of the call names it, and the program does not build with a name that is
// not here.
struct FailingCall {
  const char* name;
  bool (*failed)(DWORD error);
};
inline constexpr FailingCall FailingCalls[] = {
    {"GetProcessHeap", [](DWORD) { return GetProcessHeap() == nullptr; }},
    {"HeapAlloc", [](DWORD) { return HeapAlloc(GetProcessHeap(), 0, 8) == nullptr; }},
    {"HeapReAlloc",  // leaves its block
     [](DWORD) {
       void* block = HeapAlloc(GetProcessHeap(), 0, 8);
       const bool failed = HeapReAlloc(GetProcessHeap(), 0, block, 16) == nullptr;
       HeapFree(GetProcessHeap(), 0, block);
       return failed;
     }},
    {"GetModuleFileNameA",
     [](DWORD) {
       char name[MAX_PATH];
       return GetModuleFileNameA(nullptr, name, MAX_PATH) == 0;
     }},
    {"GetEnvironmentStringsW", [](DWORD) { return GetEnvironmentStringsW() == nullptr; }},
    {"SetEnvironmentVariableA", [](DWORD) { return SetEnvironmentVariableA("A", "1") == FALSE; }},
    {"CreateProcessW",
     [](DWORD) {
       WCHAR line[] = {'p', 0};
       STARTUPINFOW startup = {};
       PROCESS_INFORMATION started = {};
       return CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &started) == FALSE;
     }},
    {"WaitForInputIdle", [](DWORD) { return WaitForInputIdle(nullptr, 0) == WAIT_FAILED; }},
    {"GetFileAttributesW",
     [](DWORD) {
       const WCHAR here[] = {'.', 0};
       return GetFileAttributesW(here) == INVALID_FILE_ATTRIBUTES;
     }},
    {"CreateFileA",
     [](DWORD) {
       return CreateFileA("CONIN$", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
              INVALID_HANDLE_VALUE;
     }},
    {"ReadFile", [](DWORD) { return ReadFile(nullptr, nullptr, 0, nullptr, nullptr) == FALSE; }},
    {"WriteFile", [](DWORD) { return WriteFile(nullptr, "", 0, nullptr, nullptr) == FALSE; }},
    {"SetFilePointer",
     [](DWORD) { return SetFilePointer(nullptr, 0, nullptr, 0) == INVALID_SET_FILE_POINTER; }},
    {"SetEndOfFile", [](DWORD) { return SetEndOfFile(nullptr) == FALSE; }},
    {"CloseHandle", [](DWORD) { return CloseHandle(nullptr) == FALSE; }},
    {"GetFileType", [](DWORD) { return GetFileType(nullptr) == FILE_TYPE_UNKNOWN; }},
    {"GetFinalPathNameByHandleA",
     [](DWORD) { return GetFinalPathNameByHandleA(nullptr, nullptr, 0, 0) == 0; }},
    {"WaitForSingleObject", [](DWORD) { return WaitForSingleObject(nullptr, 0) == WAIT_FAILED; }},
    {"GetStdHandle", [](DWORD) { return GetStdHandle(STD_INPUT_HANDLE) == INVALID_HANDLE_VALUE; }},
    {"GetConsoleMode", [](DWORD) { return GetConsoleMode(nullptr, nullptr) == FALSE; }},
    {"SetConsoleMode", [](DWORD) { return SetConsoleMode(nullptr, 0) == FALSE; }},
    {"GetConsoleCursorInfo", [](DWORD) { return GetConsoleCursorInfo(nullptr, nullptr) == FALSE; }},
    {"SetConsoleCursorInfo", [](DWORD) { return SetConsoleCursorInfo(nullptr, nullptr) == FALSE; }},
    {"SetConsoleTextAttribute", [](DWORD) { return SetConsoleTextAttribute(nullptr, 7) == FALSE; }},
    {"GetConsoleScreenBufferInfo",
     [](DWORD) { return GetConsoleScreenBufferInfo(nullptr, nullptr) == FALSE; }},
    {"WriteConsoleOutputA",
     [](DWORD) {
       return WriteConsoleOutputA(nullptr, nullptr, {0, 0}, {0, 0}, nullptr) == FALSE;
     }},
    {"WriteConsoleOutputW",
     [](DWORD) {
       return WriteConsoleOutputW(nullptr, nullptr, {0, 0}, {0, 0}, nullptr) == FALSE;
     }},
    {"WriteConsoleW", [](DWORD) { return WriteConsoleW(nullptr, nullptr, 0, nullptr, nullptr) == FALSE; }},
    {"GetConsoleOutputCP", [](DWORD) { return GetConsoleOutputCP() == 0; }},
    {"GetConsoleCP", [](DWORD) { return GetConsoleCP() == 0; }},
    {"ScrollConsoleScreenBufferA",
     [](DWORD) {
       return ScrollConsoleScreenBufferA(nullptr, nullptr, nullptr, {0, 0}, nullptr) == FALSE;
     }},
    {"SetConsoleCursorPosition",
     [](DWORD) {
       return SetConsoleCursorPosition(nullptr, {0, 0}) == FALSE;
     }},
    {"PeekConsoleInputA", [](DWORD) { return PeekConsoleInputA(nullptr, nullptr, 0, nullptr) == FALSE; }},
    {"ReadConsoleInputA", [](DWORD) { return ReadConsoleInputA(nullptr, nullptr, 0, nullptr) == FALSE; }},
    {"GetConsoleTitleA", [](DWORD) { return GetConsoleTitleA(nullptr, 0) == 0; }},
    {"GetConsoleTitleW", [](DWORD) { return GetConsoleTitleW(nullptr, 0) == 0; }},
    {"SetConsoleCtrlHandler", [](DWORD) { return SetConsoleCtrlHandler(nullptr, FALSE) == FALSE; }},
    {"EnumWindows", [](DWORD) { return EnumWindows(nullptr, 0) == FALSE; }},
    {"GetWindowTextA", [](DWORD) { return GetWindowTextA(nullptr, nullptr, 0) == 0; }},
    {"GetWindowTextW", [](DWORD) { return GetWindowTextW(nullptr, nullptr, 0) == 0; }},
    {"SendMessageA", [](DWORD) { return SendMessageA(nullptr, WM_CLOSE, 0, 0) == 0; }},
    {"SendMessageTimeoutA",
     [](DWORD) { return SendMessageTimeoutA(nullptr, WM_CLOSE, 0, 0, SMTO_NORMAL, 0, nullptr) == 0; }},
    {"SetForegroundWindow", [](DWORD) { return SetForegroundWindow(nullptr) == FALSE; }},
    {"GetForegroundWindow", [](DWORD) { return GetForegroundWindow() == nullptr; }},
    {"GetConsoleWindow", [](DWORD) { return GetConsoleWindow() == nullptr; }},
    {"GetWindowThreadProcessId", [](DWORD) { return GetWindowThreadProcessId(nullptr, nullptr) == 0; }},
    {"AttachThreadInput", [](DWORD) { return AttachThreadInput(1, 2, TRUE) == FALSE; }},
    {"IsHungAppWindow", [](DWORD) { return IsHungAppWindow(nullptr) == FALSE; }},
    {"GetClassNameW", [](DWORD) { return GetClassNameW(nullptr, nullptr, 0) == 0; }},
    {"IsWindowVisible", [](DWORD) { return IsWindowVisible(nullptr) == FALSE; }},
    {"GetAncestor", [](DWORD) { return GetAncestor(nullptr, GA_ROOTOWNER) == nullptr; }},
    {"CreateWindowExA",
     [](DWORD) {
       return CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr) ==
              nullptr;
     }},
    {"DestroyWindow", [](DWORD) { return DestroyWindow(nullptr) == FALSE; }},
    {"GetMessageA",
     [](DWORD) {
       MSG message;
       return GetMessageA(&message, nullptr, 0, 0) == -1;
     }},
    {"PeekMessageA",
     [](DWORD) {
       MSG message;
       return PeekMessageA(&message, nullptr, 0, 0, 0) == FALSE;
     }},
    {"SetTimer", [](DWORD) { return SetTimer(nullptr, 1, 10, nullptr) == 0; }},
    {"KillTimer", [](DWORD) { return KillTimer(nullptr, 1) == FALSE; }},
    {"GetLocaleInfoA", [](DWORD) { return GetLocaleInfoA(0, 0, nullptr, 0) == 0; }},
    {"GetFullPathNameW", [](DWORD) { return GetFullPathNameW(nullptr, 0, nullptr, nullptr) == 0; }},
    {"GetShortPathNameW", [](DWORD) { return GetShortPathNameW(nullptr, nullptr, 0) == 0; }},
    {"MultiByteToWideChar", [](DWORD) { return MultiByteToWideChar(CP_ACP, 0, "a", 1, nullptr, 0) == 0; }},
    {"WideCharToMultiByte",
     [](DWORD) {
       const WCHAR wide[] = {'a', 0};
       return WideCharToMultiByte(CP_ACP, 0, wide, 1, nullptr, 0, nullptr, nullptr) == 0;
     }},
    {"sndPlaySoundW", [](DWORD) { return sndPlaySoundW(nullptr, 0) == FALSE; }},
    {"mciSendStringW",
     [](DWORD error) {
       const WCHAR close[] = {'c', 'l', 'o', 's', 'e', ' ', 'a', 'l', 'l', 0};
       return mciSendStringW(close, nullptr, 0, nullptr) == error;
     }},
    {"mciSendCommandW", [](DWORD error) { return mciSendCommandW(1, MCI_OPEN, 0, 0) == error; }},
};
const FailingCall* FailingCallNamed(const std::string& name);  // null for a name not in the table

// ---- Call log: every Win32 call, in order, with its arguments as text.
// Heap calls (GetProcessHeap, HeapAlloc, HeapReAlloc, HeapFree) are not logged: a run makes
// them in thousands, and program-wide texts make them outside a test too. The log keeps the
// first 2,000,000 calls; CountCalls keeps counting past that.
//
// Arguments, fields joined by "|". Hex is lower case without "0x"; other numbers are decimal.
// A handle is named by what it was opened as: the file name exactly as given to CreateFileA,
// "CONIN$" or "CONOUT$", "<stdin>", "<stdout>" or "<stderr>" for a standard handle (on the
// console or redirected), "(null)", or "?" and its hex value for a handle the sim does not know.
// A window handle is its hex value. The wide calls log their texts as UTF-8.
//   GetCommandLineW, GetLastError, GetLocalTime,
//   QueryPerformanceCounter, QueryPerformanceFrequency  ""
//   ExitProcess                "code"
//   Sleep                      "ms"
//   SimNoteBusyLoop            "count" (every call, also 0 and negative counts)
//   GetStartupInfoA, GetEnvironmentStringsW  ""
//   FreeEnvironmentStringsW    "TRUE" or "FALSE" for a block it did not give out
//   SetEnvironmentVariableA    "name|value", the value "(null)" for a removal
//   CreateProcessW             "application name or (null)|command line|inherit|flags hex|
//                              environment block or (null)|folder or (null)|show or -1"
//   WaitForInputIdle           "handle|ms"
//   GetFileAttributesW         "name"
//   SetErrorMode               "new mode hex|previous mode hex"
//   CreateFileA                "name|access hex|share hex|disposition|flags hex",
//                              e.g. "match.tmp|80000000|0|3|80"; a null name is "(null)"
//   ReadFile                   "handle|bytes asked"
//   WriteFile                  "handle|bytes given"
//   SetFilePointer             "handle|distance|high part or (null)|method"
//   SetEndOfFile, CloseHandle  "handle"
//   GetStdHandle               "-10", "-11" or "-12"
//   GetConsoleMode             "handle"
//   SetConsoleMode             "handle|mode hex"
//   GetConsoleCursorInfo       "handle"
//   SetConsoleCursorInfo       "handle|size|visible" ("handle|(null)" without the structure)
//   SetConsoleTextAttribute    "handle|attribute hex"
//   GetConsoleScreenBufferInfo "handle"
//   WriteConsoleOutputA, W     "x,y cells": left and top of the region asked for, cells written
//   ScrollConsoleScreenBufferA "handle|left,top,right,bottom|clip left,top,right,bottom or (null)|
//                              x,y|fill character code,attribute hex",
//                              e.g. "<stdout>|0,1,79,24|(null)|0,0|32,1e"
//   SetConsoleCursorPosition   "handle|x,y"
//   PeekConsoleInputA, ReadConsoleInputA  "handle|length"
//   WaitForSingleObject        "handle|milliseconds" (INFINITE as 4294967295)
//   GetFileType                "handle"
//   GetFinalPathNameByHandleA  "handle|size|flags hex"
//   GetConsoleTitleA, GetConsoleTitleW  "size"
//   SetConsoleCtrlHandler      "handler|add", the handler as "(null)" or "routine"
//   EnumWindows                "application value"
//   GetWindowTextA, GetWindowTextW  "window|maxCount"
//   GetACP, GetConsoleOutputCP, GetConsoleCP  ""
//   GetModuleFileNameA         "(null)|size", or "module|size" for another module
//   WriteConsoleW              "handle|characters"
//   GetLocaleInfoA             "locale hex|type hex|size"
//   MultiByteToWideChar        "code page|flags hex|bytes given|wide characters room"
//   WideCharToMultiByte        "code page|flags hex|wide characters given|bytes room"
//   SendMessageA               "window|message hex|wParam|lParam", e.g. "10010|10|0|0"
//   SendMessageTimeoutA        "window|message hex|wParam|lParam|flags hex|timeout"
//   SetForegroundWindow        "window"
//   GetForegroundWindow, GetConsoleWindow, GetCurrentThreadId  ""
//   GetWindowThreadProcessId   "window|(null)" or "window|process id", the second as the pointer
//                              for the process id is null or not
//   AttachThreadInput          "thread hex|thread hex|attach", e.g. "44|1000|1"
//   IsHungAppWindow, IsWindowVisible  "window"
//   GetClassNameW              "window|maxCount"
//   GetAncestor                "window|flags"
//   CreateWindowExA            "class|title|parent"
//   DestroyWindow              "window"
//   GetMessageA                "window|filter min|filter max"
//   DispatchMessageA           "window|message hex"
//   SetTimer                   "window|id|ms"
//   KillTimer                  "window|id"
//   PeekMessageA               "window|filter min|filter max|remove hex"
//   GetFullPathNameW           "name|size"
//   GetShortPathNameW          "long path|size"
//   MultiByteToWideChar        "code page|flags hex|bytes given|wide characters room"
//   WideCharToMultiByte        "code page|flags hex|wide characters given|bytes room"
//   sndPlaySoundW              "name|flags hex", or "(null)|flags hex" for the null name
//   mciSendStringW             "command|return buffer|return length|callback", the buffer as
//                              "(null)" or "buffer", the callback as "(null)" or its hex value;
//                              e.g. "open \"a.mp3\"|(null)|0|(null)"
//   mciSendCommandW            "device|message hex|flags hex|element|alias", element and alias
//                              "(null)" unless their flag is given, e.g. "0|803|600|a!b.mid|media"
struct Call {
  std::string name;  // "CreateFileA", "WriteConsoleOutputA", ...
  std::string args;  // as listed above
  uint64_t timeMs;   // virtual time when it was made
};
const std::vector<Call>& Calls();
int CountCalls(const std::string& name);
std::vector<Call> FailedCalls();  // the logged calls that the fault table failed, in order
void ClearCalls();                // empties the log, FailedCalls and every count (not the faults' own)
DWORD LastError();                // what GetLastError would give, without a logged call

// ---- Process.
// The command line in UTF-8, as the system keeps it (wide); GetCommandLineW's text stays put
// until the next one.
void SetCommandLine(const std::string& line);
// What GetModuleFileNameA gives for the program itself (default C:\orv\launcher.exe); a file
// beside it is one in the folder C:/orv under the current directory.
void SetModuleName(const std::string& path);
struct ProcessExit {  // thrown by ExitProcess, so a test can run a whole program
  unsigned code;
};
struct Hang {  // thrown when the program would wait forever (or past the virtual time limit)
  std::string where;
};

// ---- Virtual clock in milliseconds, with sub-millisecond precision inside.
// Sleep(n) moves it on by n; SimNoteBusyLoop(count) by max(count, 0) iterations; a
// SendMessageTimeoutA to a hung window by its timeout (unless SMTO_ABORTIFHUNG is given: then
// it returns at once); ReadConsoleInputA on an empty queue to the next scheduled action.
// A move that would pass the time limit runs what is due up to the limit, stops the clock
// there and throws Hang. Nothing else moves the clock.
uint64_t NowMs();
// Time of day at NowMs(), on the current day; it then runs on with the virtual clock and wraps
// at midnight to the next day. An At() action can set it back to model a clock change.
void SetLocalTime(int hour, int minute, int second, int milliseconds);
// Runs action once when the clock reaches timeMs, with NowMs() == timeMs (an action whose time
// has passed runs at the next move of the clock, at the time then). Due actions run in time
// order, those of one time in the order they were added; an action may add further actions.
void At(uint64_t timeMs, std::function<void()> action);
// Past this, any move of the clock throws Hang (default 600 000). A wait that polls every
// millisecond logs two calls a millisecond: a test that expects it to run into the limit runs
// faster with a lower one.
void SetTimeLimitMs(uint64_t ms);
void SetBusyIterationNs(double ns);  // virtual cost of one busy-loop iteration (default 1000)
std::vector<int32_t> BusyLoops();    // count of every busy loop, in order
std::vector<uint32_t> Sleeps();      // every Sleep, in order

// ---- Console screen buffer (output side).
// WriteConsoleOutputA writes the part of the region that lies in the screen buffer and whose
// source cell (from bufferCoord, within bufferSize) exists, and sets the region to that part.
// ScrollConsoleScreenBufferA moves the scroll rectangle (cut to the buffer; a cut top or left
// moves the destination by as much) to the destination; cells of the scroll rectangle that the
// moved block does not cover get the fill cell; only cells inside the clip rectangle (cut to the
// buffer; null: the whole buffer) change. GetConsoleScreenBufferInfo reports the window as the
// top rows of the buffer, at most 25, and that size as the maximum window size.
// SetConsoleCursorPosition fails outside the buffer; SetConsoleCursorInfo takes sizes 1 to 100.
// WriteFile on a console output handle puts the bytes at the cursor as the output mode says;
// WriteConsoleW puts its UTF-16 units there the same way, a full-width character in a leading
// and a trailing cell (first to the next row where one cell is left), and fails for a handle
// that is not a console's. GetConsoleOutputCP gives the console's code page (437 unless set).
// WriteConsoleOutputW writes its cells the same way, each holding one UTF-16 unit: a full-width
// character comes as a leading and a trailing cell (COMMON_LVB_LEADING_BYTE and
// COMMON_LVB_TRAILING_BYTE in the attribute, which the cells keep), as Windows' console holds it.
// Wine 8 differs in a terminal: it keeps the cells as given but writes each cell's character to
// the terminal, so both halves of a full-width character show (four columns), a full-width
// character in one cell pushes the rest of the row one column right, and each unit of a
// surrogate pair shows as U+FFFD. Letters of one cell show as on Windows.
struct Cell {
  char ch;               // the byte an A call or WriteFile wrote; for a W cell its unit below 0x80, else '?'
  uint16_t attr;         // with the leading and trailing flags as written
  uint16_t unicode = 0;  // the unit a W call wrote; 0 for a byte cell
};
void SetBufferSize(int width, int height);  // cells are cleared to blanks with attribute 7; the
                                            // cursor is moved inside; each side 1 to 32767
void SetCursor(int x, int y);               // clamped into the buffer
Cell CellAt(int x, int y);                  // throws std::out_of_range outside the buffer
std::string RowText(int y);                 // the row's characters, trailing blanks removed
// The row as the console's window shows it, in UTF-8, trailing blanks removed: a byte cell in
// code page 437, a W cell as its character; a full-width character once for its two cells when
// they are its leading and trailing half, a half without the other as a blank (what is left
// when one half is overwritten); a full-width character in a cell of its own, or a surrogate
// unit, as U+FFFD, since one cell cannot hold it.
std::string ShownRow(int y);
int CursorX();
int CursorY();
uint16_t TextAttribute();
// The console title, as GetConsoleTitleA gives it (bytes in the console's code page) or as wide
// text. GetConsoleTitleA and GetConsoleTitleW give 0 for a title (with the zero) longer than the
// size given, as Windows 10 does, and no terminating zero for one that fills it exactly.
void SetTitle(const std::string& title);
void SetTitle(const std::u16string& title);
DWORD OutputMode();                            // mode last set on the console output
DWORD InputMode();                             // mode last set on the console input
CONSOLE_CURSOR_INFO Cursor();                  // cursor size and visibility
void SetCursorInfo(DWORD size, BOOL visible);  // any size, also 0, as another program may leave it
// What a program finds in the console and must leave as it was: both modes, the text attribute
// and the cursor. Text() names each part for a test's message.
struct ConsoleState {
  DWORD inputMode;
  DWORD outputMode;
  uint16_t attribute;
  DWORD cursorSize;
  BOOL cursorVisible;
  bool operator==(const ConsoleState&) const = default;
  std::string Text() const;
};
ConsoleState StateOfConsole();
void SetConsoleState(const ConsoleState& state);  // any values, as another program may leave them
std::vector<int> WriteSizes();  // cells written by each WriteConsoleOutputA or W, in order (0 when it failed
                                // on its handle or arguments)

// Standard handles: on the console (default) or redirected to a file (not a console).
// Standard output and standard error are distinct handles that both reach the one screen
// buffer. A redirected handle takes WriteFile (output and error) or gives an empty input
// (ReadFile reads 0 bytes); every console call on it fails with ERROR_INVALID_HANDLE.
void RedirectStdInput(bool redirected);
// Standard input redirected by Wine's Unix side in a terminal (`wine prog </dev/null`, `<file`,
// `| wine prog`): a handle of that file type (FILE_TYPE_CHAR, FILE_TYPE_DISK or FILE_TYPE_PIPE)
// without a name, so GetFinalPathNameByHandleA fails on it with ERROR_INVALID_HANDLE; Wine's
// console then gets no key at all. Implies RedirectStdInput(true); off again with
// RedirectStdInput(false).
void RedirectStdInputUnnamed(DWORD fileType = FILE_TYPE_CHAR);
void RedirectStdOutput(bool redirected);
void RedirectStdError(bool redirected);
std::string RedirectedBytes(
    DWORD which);  // bytes written to a redirected STD_OUTPUT_HANDLE or STD_ERROR_HANDLE
// No console at all: GetStdHandle gives null for all three, every console call fails with
// ERROR_INVALID_HANDLE, GetConsoleTitleA gives 0, "CONIN$" does not open.
void NoConsole(bool none);

// ---- Console input queue. CreateFileA("CONIN$") opens a new handle to it.
// PeekConsoleInputA copies up to length events and leaves them (0 read when empty, TRUE).
// WaitForSingleObject on a console input handle returns WAIT_OBJECT_0 while the queue holds
// events of any kind; on an empty queue the clock moves to each scheduled action in turn until an
// event comes (WAIT_OBJECT_0) or the timeout passes (WAIT_TIMEOUT, the clock at its end); an
// INFINITE wait with nothing scheduled throws Hang. Any other handle gives WAIT_FAILED with
// ERROR_INVALID_HANDLE.
// GetFileType gives FILE_TYPE_CHAR for console handles and redirected standard input (as for
// NUL), FILE_TYPE_DISK for files and redirected output. GetFinalPathNameByHandleA names a file
// "\\?\" and its name as opened; redirected standard input fails with ERROR_INVALID_FUNCTION,
// as a device does (ERROR_INVALID_HANDLE when unnamed, above), a console handle with
// ERROR_INVALID_HANDLE.
// ReadConsoleInputA removes up to length events; on an empty queue it waits: the clock moves
// to the next scheduled action and the read tries again; with nothing scheduled it throws Hang.
// conhost can answer with nothing, as when another process on the
// same console takes the input: the next waits WaitForSingleObject calls on the console input
// return WAIT_OBJECT_0 at once whatever the queue holds, and the next reads ReadConsoleInputA
// calls return TRUE with 0 records read, leaving the queue as it is.
void WakeWithoutInput(int waits);
void ReadNothing(int reads);
void PushEvent(const INPUT_RECORD& event);
// A key press and its release, repeat count 1, with a virtual-key code of the US layout for the
// scan code. ch 0 means no character; state is dwControlKeyState.
void PushKey(char ch, WORD scan, DWORD state = 0);
void PushKeyDown(char ch, WORD scan, DWORD state = 0);
void PushKeyUp(char ch, WORD scan, DWORD state = 0);
void PushMouse();  // a mouse move
void PushFocus();  // the console window gains the focus
size_t PendingEvents();

// ---- Console control events. SetConsoleCtrlHandler with add TRUE puts a handler at the end of
// the program's list; with FALSE it removes the handler's last registration (ERROR_INVALID_PARAMETER
// for one not in the list). A null handler with TRUE makes the program ignore Ctrl+C, with FALSE
// gives that back. DeliverCtrlEvent raises an event as the console does: the handlers are
// called, the last added first, until one returns TRUE; when none does, the system's default
// handler ends the process with ExitProcess(ControlExitCode), thrown as ProcessExit. A close,
// logoff or shutdown event ends the process whatever the handlers return. Windows runs the
// handlers on a thread of their own; here they run where the event is delivered, e.g. in an At()
// action.
constexpr UINT ControlExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT
void DeliverCtrlEvent(DWORD event);
size_t CtrlHandlers();  // registered now

// ---- Files: the real file system under the current directory; "\" is taken as "/".
// CreateFileA fails for a null or empty name, a name with * ? < > | " or a control character
// (ERROR_INVALID_NAME), a name of MAX_PATH bytes or more, a folder (ERROR_ACCESS_DENIED), and as
// Win32 does for each disposition. Opening for writing (or truncating) a read-only file fails
// with ERROR_ACCESS_DENIED. Sharing holds between all open handles of one file: an open fails
// with ERROR_SHARING_VIOLATION unless every handle already open shares the access asked for and
// the new share mode shares every open handle's access (a handle with neither read nor write
// access takes no part in sharing). ReadFile needs GENERIC_READ, WriteFile and SetEndOfFile GENERIC_WRITE
// (ERROR_ACCESS_DENIED). SetFilePointer returns the new low 32 bits or INVALID_SET_FILE_POINTER
// (ERROR_NEGATIVE_SEEK before the start). These helpers act outside the program's handles:
void WriteFileBytes(const std::string& path, const std::string& bytes);  // makes missing folders
std::string ReadFileBytes(const std::string& path);                      // "" for a missing file
bool FileExists(const std::string& path);
// Another process holds it open (read and write) with no sharing, so every open of it fails;
// a missing file is created empty first.
void HoldFile(const std::string& path);
void ReleaseFile(const std::string& path);
void SetReadOnly(const std::string& path, bool readOnly);  // clears or gives back the write permission
std::vector<std::string> ReadSizes();  // "name:bytes asked" of each ReadFile on a file, name as opened
int OpenFiles();                       // file handles the program holds open now
UINT ErrorMode();                      // the mode last set with SetErrorMode

// ---- Top-level windows, in enumeration order. HWNDs, like the handles CreateFileA gives, are
// never reused in a process, not even after Reset, so a handle kept from before names nothing.
// EnumWindows visits a snapshot of the list, skipping windows removed meanwhile; it returns
// FALSE when the callback stopped it. GetWindowTextW copies at most maxCount - 1 UTF-16 units and
// a zero and returns the count copied; GetWindowTextA as many whole characters as fit in
// maxCount - 1 bytes, as Windows never ends the narrow title inside a character; an unknown window
// gives 0 and an empty text.
// SendMessageA to a hung window throws Hang. SendMessageTimeoutA to a hung window waits out its
// timeout (SMTO_ABORTIFHUNG: not at all), returns 0 and sets ERROR_TIMEOUT; to any other window
// it returns 1 with result 0. WM_CLOSE removes a window that closes on request. Both sends to an
// unknown window return 0 with ERROR_INVALID_WINDOW_HANDLE. Every send is recorded.
// A title given as bytes is what GetWindowTextA gives in the ANSI code page in force at the time;
// the window keeps it as wide text, which GetWindowTextW gives.
HWND AddWindow(const std::string& title);
HWND AddWindow(const std::u16string& title);
void RemoveWindow(HWND window);
void SetWindowTitle(HWND window, const std::string& title);  // these four throw for an unknown window
void SetWindowTitle(HWND window, const std::u16string& title);
void SetWindowHung(HWND window, bool hung);               // does not answer messages
void SetWindowClosesOnRequest(HWND window, bool closes);  // WM_CLOSE removes it (default true)
bool WindowExists(HWND window);
// Every window is top-level, of the class "AppWindow", visible and owned by none unless set here
// (these three throw for an unknown window). GetClassNameW copies the class as GetWindowTextW
// copies a title; IsWindowVisible tells; GetAncestor takes GA_ROOT, which is the window itself,
// and GA_ROOTOWNER, the last of its chain of owners (itself when it has none); any other flag
// fails with ERROR_INVALID_PARAMETER, an unknown window with ERROR_INVALID_WINDOW_HANDLE.
void SetWindowClass(HWND window, const std::u16string& className);
void SetWindowVisible(HWND window, bool visible);
void SetOwnerWindow(HWND window, HWND owner);  // null: owned by none
// A pseudo console shown in a tab of Windows Terminal: GetConsoleWindow gives a hidden window of
// the pseudo console's class, with no title, owned by the terminal's visible window of its own
// class, whose title is its focused tab's: the console's title while the program's tab is focused
// (following it as it changes), unless the tab was renamed, and the other tab's title otherwise.
// While the program's tab is focused and the terminal is in front, the program may set the
// foreground (the terminal hands the console's right on). Both windows come last in the order.
inline constexpr const char16_t* TerminalWindowClass = u"CASCADIA_HOSTING_WINDOW_CLASS";
inline constexpr const char16_t* PseudoConsoleClass = u"PseudoConsoleWindow";
struct PseudoConsole {
  HWND terminal;
  HWND console;
};
PseudoConsole HostInTerminal();
void FocusOtherTab(const std::u16string& title);  // another tab of the same window
void FocusProgramsTab();
void RenameProgramsTab(const std::u16string& name);  // the tab's title from now on
struct Message {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  uint64_t timeMs;
  bool withTimeout = false;  // sent with SendMessageTimeoutA
  UINT flags = 0;            // SendMessageTimeoutA's flags and timeout
  UINT timeoutMs = 0;
};
std::vector<Message> SentMessages();
std::vector<HWND> ForegroundRequests();  // every SetForegroundWindow, also with null or unknown windows

// ---- The foreground, with the rules of current Windows (Wine does not enforce them).
// Every window belongs to a thread of a process: AddWindow gives each a thread and a process of
// its own (another program's); the program itself runs on ProgramThreadId of ProgramProcessId.
// SetForegroundWindow on a known window succeeds (TRUE, the window is in front) only while the
// foreground is not locked and the program may set it: there is no foreground window, the
// foreground window is the program's console window (GetConsoleWindow's; the console hands its
// right on to the processes attached to it) or a window of the program's process, or the
// program's thread is attached to the input of the foreground window's thread. Otherwise it
// returns FALSE and the front stays (Windows flashes the taskbar button instead).
// GetWindowThreadProcessId gives a window's thread and process (0 for an unknown window).
// AttachThreadInput joins (or parts) the input of two threads: it fails (FALSE,
// ERROR_INVALID_PARAMETER) for a thread with itself and for a thread that is neither the
// program's nor a window's, and parting threads that are not joined fails; joining the thread
// of a window that does not answer throws Hang, as the joined queues then wait on each other.
// IsHungAppWindow tells a window set hung. A window that goes away leaves no foreground window.
constexpr DWORD ProgramProcessId = 0x40;
constexpr DWORD ProgramThreadId = 0x44;
void SetWindowOwner(HWND window, DWORD thread, DWORD process);  // throws for an unknown window
void SetConsoleWindow(HWND window);  // what GetConsoleWindow gives (null at first; always null
                                     // without a console)
void SetForeground(HWND window);     // another program, or the user, brings it to the front
                                     // (null: none); throws for an unknown window
HWND Foreground();
void LockForeground(bool locked);  // the foreground process locks it (LockSetForegroundWindow)
std::vector<std::pair<DWORD, DWORD>> InputAttachments();  // joined now: (thread, thread joined to)

// ---- Environment and started programs.
// The environment starts as PATH=C:\Windows\system32;C:\Windows and TEMP=C:\Temp; names
// are matched without regard to case. GetEnvironmentStringsW gives a copy of it as one block
// of wide characters (NAME=value entries, each ending in a zero, and a zero after the last;
// every byte widened as it is); FreeEnvironmentStringsW takes such a block back.
// CreateProcessW reads a block it is given as wide characters with
// CREATE_UNICODE_ENVIRONMENT and as bytes without.
std::vector<std::string> Environment();
void SetEnvironment(const std::vector<std::string>& entries);
int EnvironmentBlocksHeld();  // given out and not freed yet
long HeapBlocksHeld();        // process heap blocks given out and not freed yet, by any test
// GetStartupInfoA gives cb, dwFlags and wShowWindow as set here (default: flags 0, show 0)
// and zero in every other field.
void SetStartupShow(DWORD flags, WORD show);
// CreateProcessW without an application name and a command line fails with
// ERROR_INVALID_PARAMETER; otherwise it records the start (the command line in UTF-8), runs the hook and
// returns TRUE with a process and a thread handle (both to be closed) and ids 0x300 and 0x304. The search for
// the program leaves out the current folder while the caller's environment holds
// NoDefaultCurrentDirectoryInExePath, with any value. WaitForInputIdle returns 0 at once.
struct Exec {
  std::string commandLine;
  UINT show;                             // wShowWindow with STARTF_USESHOWWINDOW, else (UINT)-1
  bool currentFolderSearched;            // whether the search for the program looks there
  std::vector<std::string> environment;  // the started program's
};
std::vector<Exec> Execs();
void OnStart(std::function<void(const Exec&)> hook);  // e.g. add the player's window later
int OpenProcessHandles();                             // process and thread handles still open

// ---- Code pages. By default the ANSI code page (GetACP, CP_ACP) and the user's legacy one
// (GetLocaleInfoA's LOCALE_IDEFAULTANSICODEPAGE for LOCALE_USER_DEFAULT or LOCALE_SYSTEM_DEFAULT) are
// 1252, and the console's (CP_OEMCP, the console title's A form) 437. Tables: 65001, 1252, 1251,
// 437 and 850; MultiByteToWideChar and WideCharToMultiByte fail with ERROR_INVALID_PARAMETER for any
// other page. No best-fit mapping: a character that a page lacks becomes the default character ("?").
// Invalid UTF-8 gives U+FFFD for each bad byte, or fails with ERROR_NO_UNICODE_TRANSLATION under
// MB_ERR_INVALID_CHARS. A program under the UTF-8 manifest has ansi 65001 with the legacy page left.
void SetCodePages(UINT ansi, UINT legacy, UINT console);  // throws for a page without a table

// ---- Sound and MCI.
// Names and commands are recorded and given to the hook in UTF-8, the answer taken from it in UTF-8.
// sndPlaySoundW returns TRUE, or FALSE for a name of MAX_PATH characters or more, which the
// multimedia file layer refuses (recorded all the same). mciSendStringW asks the hook, when there
// is one, for its result and its return text (cut to the buffer's characters); otherwise it empties a given
// return buffer and returns the set result. Before the hook, MCI itself refuses the file an "open" string
// names (quoted, or its first word): MCIERR_INVALID_DEVICE_NAME when it holds '!' (the text before it names a
// device), MCIERR_EXTENSION_NOT_FOUND when it ends in a blank or a dot (no device for the extension),
// MCIERR_FILE_NOT_FOUND for MAX_PATH characters or more; such a command is recorded, and the hook never sees
// it. mciSendCommandW takes MCI_OPEN alone (any other message: MCIERR_UNRECOGNIZED_COMMAND): it is recorded
// among the commands, and the hook asked, as "MCI_OPEN element|alias" (each "(null)" without its flag), with
// the callback of the structure; its element is refused as above except for '!'; on success the device id
// is 1.
struct Sound {
  bool null;         // the null name: stop
  std::string name;  // when not null
  UINT flags;
};
std::vector<Sound> Sounds();
std::vector<std::string> MciCommands();
void SetMciResult(MCIERROR result);
void OnMci(std::function<MCIERROR(const std::string& command, HWND callback, std::string& answer)> hook);

// ---- The program's own windows and its message queue.
// CreateWindowExA makes a window of the program (not among the top-level windows above)
// and DestroyWindow ends it. GetMessageA takes the oldest posted message; with none it moves
// the clock to the next scheduled action and looks again, and with nothing scheduled it
// throws Hang. PeekMessageA gives the oldest posted message (taking it with PM_REMOVE) or FALSE,
// and never moves the clock. SetTimer posts WM_TIMER (wParam the id) every elapse ms until
// KillTimer; with a null window it takes an id of its own, unless the id given names a running
// thread timer, which it then replaces (as a window's timer of the same id is replaced).
// DispatchMessageA returns 0.
void PostToProgram(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
std::vector<HWND> OwnWindows();  // not destroyed yet

// ---- Names. GetFullPathNameW gives the full path of a name as Windows normalises it: relative
// to the current folder set here (default C:\Work) or to its drive's root, '/' as '\', runs of
// separators as one, "." and ".." taken out (never above a drive's or a share's root), a
// segment's single closing period dropped and the path's closing periods and blanks dropped
// unless it ends in a separator; a "\\?\" name stays as it is. It fails with ERROR_INVALID_NAME
// for the empty name; a buffer too small gets nothing, and the result is the size needed with
// the zero. GetShortPathNameW gives the short form set here for a full path (both in UTF-8;
// looked up without a "\\?\" or "\\?\UNC\" prefix, and answered with the prefix of the question),
// and any other path unchanged, as a volume without short names does. Without the prefix a path
// of MAX_PATH characters or more fails with ERROR_FILENAME_EXCED_RANGE. A buffer too small gets
// nothing, and the result is the size needed with the zero. The conversions between names' bytes
// and wide characters follow the code pages above.
void SetShortName(const std::string& longPath, const std::string& shortPath);
void SetCurrentFolder(const std::string& folder);  // a full path, in UTF-8

}  // namespace sim
