// The console tests: a Windows program that runs the release's programs in consoles of their own,
// reads those consoles' screens and types into them, as a user sees and types.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// ---- The run of one case (console.cpp).

// How the program's standard input is set up by its host, as cmd would for "<NUL" or a pipe.
enum InputKind { InputConsole, InputNul, InputPipe };

struct CaseSetup {
  const char* program;  // "launcher" or "hushbox"
  std::string tail;     // the command tail, as written after the program's name
  std::string script;   // the bytes of match.tmp; no file when empty and noScript
  bool noScript = false;
  std::string settings;  // the bytes of ..\orv.cnf; no file when empty
  std::string title;     // the console's title before the start (as cmd's title does); none when empty
  InputKind input = InputConsole;
  short width = 80, height = 25;  // the console's screen buffer
};

struct Screen {
  int width = 0, height = 0, cursorX = 0, cursorY = 0;
  std::vector<std::string> rows;  // each cell's character; '?' for one outside ASCII
  std::vector<std::vector<WORD>> attributes;
};

// What a test player logged: one event a line.
struct PlayerLog {
  std::vector<std::string> lines;
  std::vector<std::string> Texts(const char* event) const;  // the text after "event "
};

// The console a case runs in: a classic console window of its own (CREATE_NEW_CONSOLE), or a
// pseudo console in the tests' own terminal (ptyterm.exe beside the driver), as Windows Terminal
// and editors' terminals host console programs.
enum HostKind { HostClassic, HostPseudo };
extern HostKind Host;
const char* HostName(HostKind kind);
std::string ConsoleClass();  // the class of GetConsoleWindow's window in the case's console

extern std::string Programs;  // the folder of the programs under test
extern std::string WorkRoot;  // the cases' scratch folders
extern std::string DriverPath;

// Fail records the first failure of the case and returns false, so checks read "if (!...) return".
bool Fail(const char* format, ...);
// The case cannot be shown on this system; the reason is said in its line.
bool NotPossible(const char* format, ...);
std::string TakeFailure(bool* notPossible);  // the case's failure, cleared for the next case

// A case's folders and console. Start prepares the folder tree and the host in a console of its own,
// ready but holding; Go lets the program start.
bool Start(const char* caseName, const CaseSetup& setup);
bool Go();
void Finish();

std::string CasePath(const char* name);  // a path inside the case's folder
std::string WorkPath(const char* name);  // a path inside the working folder
std::string ReadBytes(const std::string& path, bool* found = nullptr);
bool WriteBytes(const std::string& path, const std::string& bytes);
// Added at the end, so that two writers of one file (the host and the terminal) lose nothing.
bool AppendBytes(const std::string& path, const std::string& bytes);
void RemoveTree(const std::string& path);
std::string Script(int pace, const char* calibration, const std::vector<std::string>& lines);
std::string WinampTitle();  // a title as cmd gives its console while it runs launcher on an mp3

// The test player (testplayer.exe beside the driver) copied to PATH with its settings beside it;
// its log goes to PATH with ".log". Returns the copy's path.
std::string AddPlayer(const std::string& path, const std::vector<std::string>& settings);
PlayerLog ReadPlayerLog(const std::string& exe);
bool StartBystander(const std::string& exe);  // started by the driver itself, outside the console

HWND ConsoleWindow();
HWND ShownWindow();  // the window that shows the console: its own, or the terminal's
std::string ConsoleTitle();
bool ReadScreen(Screen* screen);
bool SendKey(wchar_t ch, WORD scan, DWORD state);
bool Exited(DWORD* code);
// The console's modes and attribute ("IN OUT ATTRIBUTE", hex) before the program and after it,
// as the host read them; false until the program has ended.
bool ConsoleStates(std::string* before, std::string* after);
void HoldScript(bool hold);  // keeps match.tmp open without sharing, as another program may

// Bounded waits. The description names what was waited for in the failure.
bool Within(bool (*done)(), DWORD ms);  // a look, not a check: no failure either way
bool WaitUntil(bool (*done)(), DWORD ms, const char* what);
bool WaitForRow(const char* text, DWORD ms);  // a screen row that begins with text
bool WaitForExit(DWORD ms, DWORD* code);
bool RowAppearsWithin(const char* text, DWORD ms);  // a look, not a check: no failure either way
bool StaysRunning(DWORD ms);                        // false (a failure) when the program ends within ms
bool WaitForPlayerEvent(const std::string& exe, const char* event, DWORD ms);
std::string ScreenText();  // the screen's rows that hold text, for a failure's message
bool ScreenHasRow(const char* text);

// Keys as a keyboard gives them.
const wchar_t KeyS = L's';
bool PressS();
bool PressCapitalS();
bool PressX();
bool PressCtrlC();
bool PressEnter();

// The lock that a file's range can be held under while a program reads it, through the handle the
// program itself opened. Returns false with the reason when this system cannot.
bool LockScriptRange(DWORD from, std::string* why);
bool ByteRangeLocksHoldForReads();
// The window that shows the console, or a window titled as the console (a terminal's).
bool ConsoleInFront();
bool RaiseConsoleWindow();
// The terminal titles its window as the console only where the pseudo console sends the title
// in its stream; a case that needs that title says why it cannot run without it.
bool ShownWindowTitledAsTheConsole();
// Where a typed Ctrl+C ends the pseudo console itself, and every program in it, a look into it
// would end the driver too; this waits without one and tells whether the console is still there.
bool ConsoleOutlivesTypedCtrlC();
// The host in the console logs each console control event it gets (2: the close of the console);
// the terminal logs each close request to its window.
bool ConsoleGotCloseRequest();
bool HostRunning();

// ---- The cases (cases.cpp).

struct TestCase {
  const char* name;
  bool (*run)();
};
extern const TestCase Cases[];
extern const int CaseCount;
