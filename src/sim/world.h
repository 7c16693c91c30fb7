// The simulated world shared by the files of the simulated layer; tests use sim.h.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/sim.h"

namespace sim::detail {

enum class Kind { ConsoleIn, ConsoleOut, File, Redirected, Process };

struct Handle {
  Kind kind = Kind::File;
  std::string name;  // how the log names it: the file name as given, "CONIN$", "<stdout>", ...
  int fd = -1;       // files only
  DWORD access = 0;
  DWORD share = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  int std = -1;  // redirected standard handles: 0 input, 1 output, 2 error
};

struct Holder {  // a file held open by "another process"
  int fd;
  dev_t dev;
  ino_t ino;
};

struct Scheduled {
  double ns;
  uint64_t seq;
  std::function<void()> action;
};

struct Window {
  HWND hwnd;
  std::u16string title;
  bool hung = false;
  bool closes = true;
  DWORD thread = 0;  // the thread that created it, and that thread's process
  DWORD process = 0;
  std::u16string className = u"AppWindow";
  bool visible = true;
  HWND owner = nullptr;  // the window that owns it
};

// A terminal that shows the program's pseudo console in one of its tabs.
struct Terminal {
  HWND window = nullptr;    // none: no terminal
  bool programsTab = true;  // the program's tab is the focused one
  bool renamed = false;
  std::u16string tabName;   // the program's tab's, when renamed
  std::u16string otherTab;  // the focused tab's title otherwise
};

struct World {
  // Log.
  std::vector<Call> calls;
  std::unordered_map<std::string_view, int> counts;  // keyed by the calls' name literals
  std::vector<Call> failed;                          // calls the fault table failed
  DWORD lastError = 0;

  // Clock.
  double nowNs = 0;
  double limitNs = 0;
  double busyNs = 1000;
  int64_t localAtZeroMs = 0;  // local wall-clock ms (days since a fixed date) at virtual time 0
  std::vector<Scheduled> scheduled;
  uint64_t nextSeq = 0;
  std::vector<int32_t> busyLoops;
  std::vector<uint32_t> sleeps;

  // Process.
  std::vector<char> commandLine;
  std::string moduleName;                              // the program's own file, a full path
  std::vector<std::string> environment;                // NAME=value entries
  std::vector<std::vector<WCHAR>*> environmentBlocks;  // given out and not freed yet
  STARTUPINFOA startup{};
  std::vector<Exec> execs;
  std::function<void(const Exec&)> onStart;
  std::vector<Sound> sounds;
  std::vector<std::string> mciCommands;
  MCIERROR mciResult = 0;
  std::function<MCIERROR(const std::string&, HWND, std::string&)> onMci;
  std::map<std::string, std::string> shortNames;  // full path (without \\?\) to its short form

  // The program's own windows and its message queue.
  std::vector<HWND> ownWindows;
  std::deque<MSG> posted;
  std::map<std::pair<HWND, UINT_PTR>, uint64_t> timers;  // the generation of each running timer
  uint64_t timerGeneration = 0;
  UINT_PTR nextTimer = 0x7000;

  // Console.
  int width = 80, height = 25;
  std::vector<Cell> cells;
  int cursorX = 0, cursorY = 0;
  uint16_t attribute = 7;
  DWORD outputMode = 3, inputMode = 0x1F7;
  CONSOLE_CURSOR_INFO cursor{25, TRUE};
  std::u16string title;
  bool noConsole = false;
  bool redirected[3] = {false, false, false};
  DWORD unnamedInput = 0;  // the file type of an unnamed standard input; 0: named
  std::string redirectedBytes[3];
  std::vector<int> writeSizes;
  std::deque<INPUT_RECORD> input;
  int emptyWakes = 0;  // waits on the console input still to end with nothing, and reads
  int emptyReads = 0;
  std::vector<PHANDLER_ROUTINE> ctrlHandlers;  // in the order added
  bool ignoresCtrlC = false;

  // Handles and files.
  std::map<uintptr_t, Handle> handles;
  uintptr_t nextHandle = 0x100;
  std::vector<std::pair<std::string, Holder>> holders;
  UINT errorMode = 0;
  std::vector<std::string> readSizes;

  // Windows.
  std::vector<Window> windows;
  uintptr_t nextWindow = 0x10010;
  std::vector<Message> messages;
  std::vector<HWND> foreground;  // every SetForegroundWindow
  HWND front = nullptr;          // the foreground window
  bool frontLocked = false;
  HWND consoleWindow = nullptr;
  std::vector<std::pair<DWORD, DWORD>> attached;  // input attachments (thread, thread to)
  DWORD nextOwner = 0x1000;
  Terminal terminal;

  // Code pages.
  UINT ansiCodePage = 1252;    // GetACP: the process's
  UINT legacyCodePage = 1252;  // the user's, as the locale names it
  UINT consoleCodePage = 437;  // the console's: the console title's A form
};

World& W();

// Fixed handle values of the standard handles, on the console and redirected.
constexpr uintptr_t kStdConsole[3] = {0x10, 0x14, 0x18};
constexpr uintptr_t kStdRedirected[3] = {0x20, 0x24, 0x28};

void Log(const char* name, std::string args);  // name: a string literal, the call's own

// A call's name as its fault check gives it: a name that is not in FailingCalls stops the build.
class CallName {
 public:
  consteval CallName(const char* name) : name_(name), row_(RowOf(name)) {}
  const char* Name() const { return name_; }
  int Row() const { return row_; }

 private:
  static consteval int RowOf(const char* name) {
    for (int row = 0; row < int(std::size(FailingCalls)); ++row)
      if (std::string_view(FailingCalls[row].name) == name) return row;
    throw "a call that can fail needs its line in sim::FailingCalls";
  }
  const char* name_;
  int row_;
};

// The first line of every entry point that can fail: logs the call and tells whether the fault
// table fails it, with the last error set. Entry points that cannot fail call Log instead.
bool CallFails(CallName name, std::string args);
FaultKind CallFault(CallName name, std::string args);  // the same, for a call with several kinds
// For the unlogged heap calls: whether the table fails this one (no last error, no record).
bool FaultFires(CallName name);
// A call that can tell its logged arguments only at its end rewrites them there.
void AmendLastArgs(std::string args);
void SetError(DWORD error);
std::string Hex(uint64_t value);
std::string HandleName(HANDLE h);
Handle* Find(HANDLE h);

// The clock moves on by ns, running every due action at its time; past the limit it throws Hang.
void Advance(double ns, const char* where);
// Moves the clock to the earliest scheduled action and runs what is due; false when nothing is scheduled.
bool AdvanceToNextAction(const char* where);

// Code pages: CP_ACP and CP_OEMCP name the process's and the console's. Widen fails for a page
// without a table, and with strict for bytes that are not valid UTF-8 (else each such byte gives
// U+FFFD); Narrow gives defaultChar for a character that the page lacks, and U+FFFD's bytes in
// UTF-8 for a lone surrogate.
UINT ActualCodePage(UINT codePage);
void AppendUtf8(std::string& out, uint32_t code);  // any code point up to U+10FFFF
bool KnownCodePage(UINT codePage);
bool Widen(UINT codePage, const std::string& bytes, std::u16string& wide, bool strict = false);
std::string Narrow(UINT codePage, const std::u16string& wide, char defaultChar = '?',
                   bool* usedDefault = nullptr);

// The console's side of the file calls (console.cpp): CreateFileA of "CONIN$" or "CONOUT$", and
// WriteFile on a console output handle.
HANDLE OpenConsoleByName(const std::string& name);
void ConsoleWriteBytes(const char* bytes, DWORD count);

// The terminal's window takes the title of its focused tab; called whenever the console's title
// or the tabs change.
void ShowTerminalTitle();

// Parts of Reset, one per file.
void ResetProcess();
void ResetConsole();
void ResetFiles();
void ResetWindows();
void ResetMessages();
void ResetCodePages();

}  // namespace sim::detail
