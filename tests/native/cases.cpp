// The cases: what a user of launcher and hushbox sees and types in a console of the program's own.
#include <cstdio>
#include <cstring>

#include "native.h"

namespace {

// The longest pause after a line that the busy loop makes (125,000 x 17000 iterations, near the
// 32-bit limit): a second or two on a current machine.
const char* const LongLinePause = "17000";
const WORD YellowOnBlue = 0x1E;
const DWORD ShowMinimized = SW_MINIMIZE, ShowDefault = SW_SHOWDEFAULT;
// launcher waits for a player's window a second at a time, then half a second for it to settle.
const DWORD LauncherStartMs = 20000;

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

std::string Trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

std::string Shown(const std::string& bytes) {
  std::string text;
  for (unsigned char ch : bytes) {
    char hex[8];
    if (ch >= 32 && ch < 127) {
      text += static_cast<char>(ch);
    } else {
      snprintf(hex, sizeof hex, "\\x%02x", ch);
      text += hex;
    }
  }
  return "\"" + text + "\"";
}

bool ScriptHolds(const std::string& bytes) {
  std::string now = ReadBytes(WorkPath("match.tmp"));
  return now == bytes || Fail("match.tmp holds %s, not %s", Shown(now).c_str(), Shown(bytes).c_str());
}

std::string RowLine(int row) {
  return " " + std::to_string(row) + " \r\n";
}

// The program opens match.tmp without sharing: a look at the file while it may still write it
// goes by the size, which opens nothing, and reads the bytes only once they are all there.
std::string wantedScript;
bool ScriptRewritten() {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(WorkPath("match.tmp").c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.nFileSizeHigh != 0 || data.nFileSizeLow != wantedScript.size()) return false;
  return ReadBytes(WorkPath("match.tmp")) == wantedScript;
}

bool WaitForScript(const std::string& bytes, DWORD ms) {
  wantedScript = bytes;
  if (Within(ScriptRewritten, ms)) return true;
  return Fail("match.tmp holds %s, not %s", Shown(ReadBytes(WorkPath("match.tmp"))).c_str(),
              Shown(bytes).c_str());
}

// The closing key wait: the program waits on, and one key ends it with exit code 0.
bool KeyEndsTheRun(bool (*press)()) {
  if (!StaysRunning(1500) || !press()) return false;
  DWORD code = 0;
  if (!WaitForExit(10000, &code)) return false;
  return code == 0 || Fail("the exit code is %lu (0x%lx), not 0", code, code);
}

bool StartAndGo(const char* name, const CaseSetup& setup) {
  return Start(name, setup) && Go();
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// launcher on an mp3 with the test player as Winamp, named in ..\orv.cnf; empty when it fails.
std::string StartWithWinamp(const char* name, const char* text, const std::string& title,
                            const std::vector<std::string>& player) {
  CaseSetup setup;
  setup.program = "launcher";
  setup.tail = "song.mp3";
  setup.title = title;
  setup.script = Script(0, "0", {text});
  if (!Start(name, setup)) return "";
  std::string winamp = AddPlayer(CasePath("winamp\\winamp.exe"), player);
  return WriteBytes(CasePath("orv.cnf"), "WinAmpPath=" + winamp + "\r\n") ? winamp : "";
}

// ---- Screen, colour, row.

bool TextInYellowOnBlue() {
  CaseSetup setup;
  setup.program = "hushbox";
  setup.tail = "tone.wav";
  setup.width = 40;
  setup.height = 12;
  std::string wide = "A line longer than the forty columns of this console";
  setup.script = Script(0, "0", {"The first line-of the intro", wide, "last line"});
  if (!StartAndGo("text-in-yellow-on-blue", setup) || !WaitForRow("last line", 15000)) return false;
  Screen screen;
  if (!ReadScreen(&screen)) return Fail("the console cannot be read");
  if (screen.width != 40 || screen.height != 12) {
    return Fail("the console is %d x %d, not the 40 x 12 it was started with", screen.width, screen.height);
  }
  const std::string expected[] = {"The first line-of the intro", wide.substr(0, 40), wide.substr(40),
                                  "last line"};
  for (int row = 0; row < 4; ++row) {
    if (Trimmed(screen.rows[row]) != Trimmed(expected[row])) {
      return Fail("row %d shows \"%s\", not \"%s\"", row + 1, Trimmed(screen.rows[row]).c_str(),
                  expected[row].c_str());
    }
    for (size_t x = 0; x < expected[row].size(); ++x) {
      if (screen.attributes[row][x] != YellowOnBlue) {
        return Fail("row %d column %zu has the attribute 0x%02x, not yellow on blue (0x1E)", row + 1, x + 1,
                    screen.attributes[row][x]);
      }
    }
  }
  // Only printed cells take the colour; the rest of the row keeps the console's own.
  if (screen.attributes[0][35] == YellowOnBlue) return Fail("row 1 is yellow on blue beyond its text");
  if (screen.cursorX != 0 || screen.cursorY != 4) {
    return Fail("the cursor is at column %d row %d, not at the start of row 5", screen.cursorX + 1,
                screen.cursorY + 1);
  }
  return KeyEndsTheRun(PressX);
}

// The row written back is the cursor's on the screen, also once the text has scrolled the console.
bool RowWrittenBack() {
  struct Row {
    short height;
    int lines;
    int row;
    const char* top;
  };
  const Row rows[] = {{16, 3, 4, "line 1"}, {8, 12, 8, "line 6"}};
  for (const Row& want : rows) {
    Finish();
    CaseSetup setup;
    setup.program = "hushbox";
    setup.tail = "tone.wav";
    setup.height = want.height;
    setup.script = Script(0, "0", Numbered(want.lines));
    std::string last = "line " + std::to_string(want.lines);
    if (!StartAndGo(("row-written-back-" + std::to_string(want.row)).c_str(), setup) ||
        !WaitForRow(last.c_str(), 15000))
      return false;
    if (!WaitForScript(RowLine(want.row), 10000)) return false;
    Screen screen;
    if (!ReadScreen(&screen)) return Fail("the console cannot be read");
    if (screen.cursorY + 1 != want.row)
      return Fail("the cursor is on row %d, the script says %d", screen.cursorY + 1, want.row);
    if (Trimmed(screen.rows[0]) != want.top) {
      return Fail("the top row shows \"%s\", not \"%s\"", Trimmed(screen.rows[0]).c_str(), want.top);
    }
    if (!KeyEndsTheRun(PressX)) return false;
  }
  return true;
}

// ---- Keys.

bool SDropsThePausesAndTheClosingWait() {
  CaseSetup setup;
  setup.program = "hushbox";
  setup.tail = "tone.wav";
  setup.height = 40;
  setup.script = Script(0, LongLinePause, Numbered(30));
  // Each line's pause is a quarter of a second even on a fast machine.
  if (!StartAndGo("s-drops-the-pauses", setup) || !WaitForRow("line 1", 15000)) return false;
  if (RowAppearsWithin("line 3", 400))
    return Fail("the intro shows without its pauses: %s", ScreenText().c_str());
  // A capital S is a key like any other.
  if (!PressCapitalS() || !WaitForRow("line 3", 15000)) return false;
  if (RowAppearsWithin("line 30", 1500)) return Fail("a capital S dropped the pauses");
  if (!PressS() || !WaitForRow("line 30", 3000)) return false;
  DWORD code = 0;
  if (!WaitForExit(10000, &code)) return false;
  if (code != 0) return Fail("the exit code is %lu, not 0", code);
  return ScriptHolds(RowLine(31));
}

bool CtrlCIsAKey() {
  CaseSetup setup;
  setup.program = "hushbox";
  setup.tail = "tone.wav";
  setup.script = Script(0, LongLinePause, Numbered(3));
  if (!StartAndGo("ctrl-c-is-a-key", setup) || !WaitForRow("line 1", 15000)) return false;
  if (!PressCtrlC()) return false;
  if (!ConsoleOutlivesTypedCtrlC()) return NotPossible("a typed Ctrl+C ends the pseudo console itself");
  if (!WaitForRow("line 3", 15000)) return false;
  if (!WaitForScript(RowLine(4), 10000)) return false;
  return KeyEndsTheRun(PressCtrlC);
}

// Standard input redirected on the Windows side leaves the keys to the console.
bool KeyWaitWithRedirectedInput(const char* name, InputKind input) {
  CaseSetup setup;
  setup.program = "launcher";
  setup.tail = "tone.wav";
  setup.input = input;
  setup.script = Script(0, "0", {"typed keys still count"});
  if (!StartAndGo(name, setup) || !WaitForRow("typed keys still count", 15000)) return false;
  if (!WaitForScript(RowLine(2), 10000)) return false;
  return KeyEndsTheRun(PressX);
}

bool KeyWaitWithNul() {
  return KeyWaitWithRedirectedInput("key-wait-with-nul", InputNul);
}

bool KeyWaitWithAPipe() {
  return KeyWaitWithRedirectedInput("key-wait-with-a-pipe", InputPipe);
}

// ---- Players.

bool PlayerCommandLineAndShow() {
  struct Launch {
    const char* tail;
    const char* settingsKey;  // null: the companion beside launcher
    const char* folder;
    const char* window;
    bool quoted;
    DWORD show;
  };
  const Launch launches[] = {
      {"song.ogg", nullptr, nullptr, nullptr, false, ShowMinimized},
      {"clip.avi", nullptr, nullptr, nullptr, false, ShowDefault},
      {"song.mp3", "WinAmpPath", "Win Amp\\winamp.exe", "1. song - Winamp", true, ShowMinimized},
      {"radio.rm", "RealPlayerPath", "Real\\realplay.exe", "RealPlayer: radio", false, ShowMinimized},
  };
  for (const Launch& want : launches) {
    Finish();
    CaseSetup setup;
    setup.program = "launcher";
    setup.tail = want.tail;
    setup.script = Script(0, "0", {"the player is on"});
    std::string player, expected;
    if (!Start((std::string("player-command-line-and-show-") + want.tail).c_str(), setup)) return false;
    if (want.settingsKey == nullptr) {
      player = AddPlayer(CasePath("programs\\mplayer.exe"), {"exit"});
      expected = std::string("mplayer /play /close ") + want.tail;
    } else {
      player = AddPlayer(CasePath(want.folder), {std::string("window 300 ") + want.window});
      WriteBytes(CasePath("orv.cnf"), std::string(want.settingsKey) + "=" + player + "\r\n");
      // A path with a blank that names a file is set in quotes; Winamp gets the file in quotes.
      std::string program = player.find(' ') != std::string::npos ? Quoted(player) : player;
      expected = program + " " + (want.quoted ? Quoted(want.tail) : std::string(want.tail));
    }
    if (!Go() || !WaitForRow("the player is on", LauncherStartMs) ||
        !WaitForPlayerEvent(player, "show", 15000)) {
      return false;
    }
    PlayerLog log = ReadPlayerLog(player);
    std::string commandLine = log.Texts("cmdline").empty() ? "" : log.Texts("cmdline")[0];
    if (commandLine != expected) {
      return Fail("for %s the player's command line is %s, not %s", want.tail, Shown(commandLine).c_str(),
                  Shown(expected).c_str());
    }
    if (log.Texts("show")[0] != std::to_string(want.show)) {
      return Fail("for %s the player was started with show %s, not %lu", want.tail,
                  log.Texts("show")[0].c_str(), want.show);
    }
    if (!KeyEndsTheRun(PressX)) return false;
  }
  return true;
}

bool PlayerWindowsGetCloseRequests() {
  std::string player = StartWithWinamp("player-windows-get-close-requests", "two windows to close", "",
                                       {"window 300 1. song - Winamp", "window 300 song.mp3 (playing)"});
  if (player.empty()) return false;
  // Opened after the player's windows, so the close requests meet it first.
  std::string bystander =
      AddPlayer(CasePath("notes\\notes.exe"), {"window 0 Winamp notes - hushbox", "keepopen"});
  if (!Go() || !WaitForRow("two windows to close", LauncherStartMs)) return false;
  if (!StartBystander(bystander) || !WaitForPlayerEvent(bystander, "window", 10000)) return false;
  if (!KeyEndsTheRun(PressX)) return false;
  std::vector<std::string> closed = ReadPlayerLog(player).Texts("close");
  if (closed.size() != 2 || closed[0] != "1. song - Winamp" || closed[1] != "song.mp3 (playing)") {
    return Fail("the player's windows got %zu close requests, not one for each window in turn",
                closed.size());
  }
  if (!ReadPlayerLog(bystander).Texts("close").empty())
    return Fail("a window titled with hushbox got a close request");
  return true;
}

// ---- The console window.

bool ConsoleWindowNeverGetsACloseRequest() {
  std::string player = StartWithWinamp("console-window-never-closed", "the console names Winamp",
                                       WinampTitle(), {"window 300 1. song - Winamp"});
  if (player.empty()) return false;
  if (!ShownWindowTitledAsTheConsole()) return NotPossible("the terminal's window lacks the console's title");
  if (!Go() || !WaitForRow("the console names Winamp", LauncherStartMs) || !WaitForScript(RowLine(2), 10000))
    return false;
  if (!RaiseConsoleWindow() || !KeyEndsTheRun(PressX)) return false;
  // Met first, a window that got the close request took it from the player's.
  if (ConsoleGotCloseRequest()) return Fail("the console window got a close request");
  if (ReadPlayerLog(player).Texts("close").size() != 1)
    return Fail("the player's window got no close request");
  // A close of a console reaches its programs as a control event; under Wine it ends them a
  // moment later instead.
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 3000) {
    if (ConsoleGotCloseRequest()) return Fail("the console window got a close request");
    if (!IsWindow(ShownWindow()) || !HostRunning()) return Fail("the console window went away");
    Sleep(50);
  }
  return true;
}

// A terminal that hosts a pseudo console titles its own window as the console; the watch and the
// close request leave it alone as they leave the console window.
bool TerminalWindowTitledLikeTheConsole() {
  std::string player = StartWithWinamp("terminal-titled-like-the-console", "the terminal names Winamp",
                                       WinampTitle(), {"window 2500 1. song - Winamp"});
  if (player.empty()) return false;
  std::string terminal =
      AddPlayer(CasePath("terminal\\terminal.exe"), {"window 0 " + ConsoleTitle(), "keepopen"});
  if (!StartBystander(terminal) || !WaitForPlayerEvent(terminal, "window", 10000)) return false;
  if (ReadPlayerLog(terminal).Texts("window")[0] != WinampTitle()) {
    return Fail("the console is titled \"%s\", not as it was set", ConsoleTitle().c_str());
  }
  if (!Go() || !WaitForRow("the terminal names Winamp", LauncherStartMs)) return false;
  if (ReadPlayerLog(player).Texts("window").empty()) {
    return Fail("the intro began before the player's window was there: the watch took the terminal's for it");
  }
  if (!KeyEndsTheRun(PressX)) return false;
  if (!ReadPlayerLog(terminal).Texts("close").empty())
    return Fail("the terminal's window got a close request");
  if (ReadPlayerLog(player).Texts("close").size() != 1)
    return Fail("the player's window got no close request");
  return true;
}

bool ConsoleBackInFrontAfterThePlayer() {
  // Titled as cmd titles it, so that a terminal's window that shows the console has its title.
  std::string player = StartWithWinamp("front-after-a-player-took-it", "in front of the player",
                                       "C:\\WINDOWS\\system32\\cmd.exe - launcher.exe  song.mp3",
                                       {"window 300 1. song - Winamp", "front"});
  if (player.empty()) return false;
  if (!ShownWindowTitledAsTheConsole()) return NotPossible("the terminal's window lacks the console's title");
  if (!Go() || !WaitForPlayerEvent(player, "front", LauncherStartMs)) return false;
  std::string front = ReadPlayerLog(player).Texts("front")[0];
  if (front.compare(0, 2, "1 ") != 0)
    return NotPossible("the player was refused the front, so it never took it");
  if (!WaitForRow("in front of the player", LauncherStartMs)) return false;
  if (!WaitUntil(ConsoleInFront, 5000, "the console window to come back to the front")) return false;
  return KeyEndsTheRun(PressX);
}

// The lock is what the return to the front above has to get round on Windows.
bool ForegroundLock() {
  CaseSetup setup;
  setup.program = "hushbox";
  setup.tail = "tone.wav";
  setup.script = Script(0, "0", {"the console in front"});
  if (!StartAndGo("foreground-lock", setup) || !WaitForRow("the console in front", 15000)) return false;
  std::string other =
      AddPlayer(CasePath("background\\background.exe"), {"window 0 a program in the background", "front"});
  if (!StartBystander(other) || !WaitForPlayerEvent(other, "front", 10000)) return false;
  if (ReadPlayerLog(other).Texts("front")[0].compare(0, 2, "1 ") == 0) {
    return NotPossible("the foreground is not locked: a program started in the background took the front");
  }
  return KeyEndsTheRun(PressX);
}

// ---- The console as the program found it.

// What the host read before the program and after it. The state before must hold what the
// programs change while they run, or no comparison could tell a restore from none.
bool ConsoleLeftAsFound() {
  for (const char* program : {"launcher", "hushbox"}) {
    Finish();
    CaseSetup setup;
    setup.program = program;
    setup.tail = "tone.wav";
    setup.script = Script(0, LongLinePause, Numbered(3));
    std::string name = std::string("console-left-as-found-") + program;
    if (!StartAndGo(name.c_str(), setup) || !WaitForRow("line 1", 15000) || !PressS()) return false;
    DWORD code = 0;
    if (!WaitForExit(10000, &code)) return false;
    std::string before, after;
    if (!ConsoleStates(&before, &after)) return Fail("the host noted no console state");
    unsigned long input = 0, output = 0, attribute = 0;
    const unsigned long lineAndEcho = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    if (sscanf(before.c_str(), "%lx %lx %lx", &input, &output, &attribute) != 3 ||
        (input & lineAndEcho) != lineAndEcho || attribute == YellowOnBlue) {
      return Fail("before %s the console held %s, not line input, echo and its colours", program,
                  before.c_str());
    }
    if (after != before)
      return Fail("%s left the console at %s, found at %s (input, output, colours)", program, after.c_str(),
                  before.c_str());
  }
  return true;
}

// ---- The script rewritten only when read whole.

bool ScriptKeptWhenItCannotBeOpened() {
  for (int missing = 0; missing < 2; ++missing) {
    Finish();
    CaseSetup setup;
    setup.program = "hushbox";
    setup.tail = "tone.wav";
    setup.noScript = missing == 1;
    std::string script = Script(0, "0", {"held by another program"});
    setup.script = script;
    if (!Start(missing ? "script-kept-when-missing" : "script-kept-when-held-open", setup)) return false;
    if (!missing) HoldScript(true);
    if (!Go() || !KeyEndsTheRun(PressX)) return false;
    HoldScript(false);
    if (ScreenHasRow("held by another program")) return Fail("the text of a script held open was shown");
    bool found = false;
    std::string now = ReadBytes(WorkPath("match.tmp"), &found);
    if (missing && found) return Fail("a missing match.tmp was created, holding %s", Shown(now).c_str());
    if (!missing && now != script) return Fail("a match.tmp held open now holds %s", Shown(now).c_str());
  }
  return true;
}

bool ScriptKeptWhenAReadFailsPartWay() {
  CaseSetup setup;
  setup.program = "hushbox";
  setup.tail = "tone.wav";
  // The first 128 bytes, one read of the program's, hold the first three lines.
  std::vector<std::string> lines;
  for (int i = 1; i <= 8; ++i)
    lines.push_back("line " + std::to_string(i) + " of the script, for the reading");
  setup.script = Script(0, LongLinePause, lines);
  if (!Start("script-kept-when-a-read-fails", setup)) return false;
  if (!ByteRangeLocksHoldForReads()) {
    return NotPossible("a byte-range lock does not hold against reads here (nor under Wine 8)");
  }
  std::string why;
  if (!Go() || !WaitForRow("line 1 ", 15000)) return false;
  if (!LockScriptRange(128, &why)) return Fail("the script's second block cannot be locked: %s", why.c_str());
  if (!WaitForRow("line 3 ", 15000) || !StaysRunning(4000)) return false;
  if (ScreenHasRow("line 4 ") || ScreenHasRow("line 5 "))
    return Fail("lines past the failed read were shown");
  // The program's rewrite would fail anyway while the lock's handle holds its file open.
  if (!PressX()) return false;
  DWORD code = 0;
  if (!WaitForExit(10000, &code)) return false;
  return ScriptHolds(setup.script);
}

}  // namespace

const TestCase Cases[] = {
    {"text-in-yellow-on-blue", TextInYellowOnBlue},
    {"row-written-back", RowWrittenBack},
    {"s-drops-the-pauses", SDropsThePausesAndTheClosingWait},
    {"ctrl-c-is-a-key", CtrlCIsAKey},
    {"key-wait-with-nul", KeyWaitWithNul},
    {"key-wait-with-a-pipe", KeyWaitWithAPipe},
    {"player-command-line-and-show", PlayerCommandLineAndShow},
    {"player-windows-get-close-requests", PlayerWindowsGetCloseRequests},
    {"console-window-never-closed", ConsoleWindowNeverGetsACloseRequest},
    {"terminal-titled-like-the-console", TerminalWindowTitledLikeTheConsole},
    {"front-after-a-player-took-it", ConsoleBackInFrontAfterThePlayer},
    {"foreground-lock", ForegroundLock},
    {"console-left-as-found", ConsoleLeftAsFound},
    {"script-kept-when-not-opened", ScriptKeptWhenItCannotBeOpened},
    {"script-kept-when-a-read-fails", ScriptKeptWhenAReadFailsPartWay},
};
const int CaseCount = sizeof Cases / sizeof Cases[0];
