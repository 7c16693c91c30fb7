// The simulated layer itself, where a mistake would mislead every other test.
#include "sim/sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit.h"

namespace {

using SimLayerTest = SimTest;

constexpr DWORD R = GENERIC_READ, Wr = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE Open(const char* name, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
  return CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(SimLayerTest, AnOpenNeedsEveryOpenHandleToShareWithItBothWays) {
  struct {
    DWORD heldAccess, heldShare, access, share;
    bool opens;
  } cases[] = {
      {R, 0, R, SRW, false},                             // no sharing refuses everything
      {R, SRW, R, 0, false},                             // nor may the newcomer refuse what is already open
      {R, SR, R, SR, true},                              // readers sharing reading
      {R, SR, Wr, SRW, false},                           // a writer where only reading is shared
      {Wr, SW, Wr, SW, true},  {Wr, SRW, R, SR, false},  // the reader does not share the open writer's access
      {RW, SRW, R, SRW, true}, {0, 0, RW, 0, true},      // a handle without access refuses nothing
  };
  sim::WriteFileBytes("f.txt", "x");
  for (const auto& c : cases) {
    HANDLE held = Open("f.txt", c.heldAccess, c.heldShare);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    HANDLE second = Open("f.txt", c.access, c.share);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.opens)
        << std::hex << c.heldAccess << "/" << c.heldShare << " then " << c.access << "/" << c.share;
    if (second == INVALID_HANDLE_VALUE)
      EXPECT_EQ(sim::LastError(), DWORD(ERROR_SHARING_VIOLATION));
    else
      CloseHandle(second);
    CloseHandle(held);
  }
  EXPECT_EQ(sim::OpenFiles(), 0);
}

TEST_F(SimLayerTest, AHeldOrReadOnlyFileRefusesTheProgram) {
  sim::WriteFileBytes("..\\orv.cnf", "a=b\r\n");
  sim::HoldFile("..\\orv.cnf");
  EXPECT_EQ(Open("..\\orv.cnf", R, SRW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(sim::LastError(), DWORD(ERROR_SHARING_VIOLATION));
  sim::ReleaseFile("../orv.cnf");
  HANDLE h = Open("..\\orv.cnf", R, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);

  sim::SetReadOnly("..\\orv.cnf", true);
  EXPECT_EQ(Open("..\\orv.cnf", RW, 0, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(sim::LastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(sim::ReadFileBytes("../orv.cnf"), "a=b\r\n");
}

TEST_F(SimLayerTest, DispositionsCreateTruncateOrRefuse) {
  struct {
    bool exists;
    DWORD disposition;
    bool opens;
    std::string after;  // the file's bytes after the open, "-" for no file
  } cases[] = {
      {false, CREATE_NEW, true, ""},          {true, CREATE_NEW, false, "old"},
      {false, CREATE_ALWAYS, true, ""},       {true, CREATE_ALWAYS, true, ""},
      {false, OPEN_EXISTING, false, "-"},     {true, OPEN_EXISTING, true, "old"},
      {false, OPEN_ALWAYS, true, ""},         {true, OPEN_ALWAYS, true, "old"},
      {false, TRUNCATE_EXISTING, false, "-"}, {true, TRUNCATE_EXISTING, true, ""},
  };
  for (const auto& c : cases) {
    std::remove("f.txt");
    if (c.exists) sim::WriteFileBytes("f.txt", "old");
    HANDLE h = Open("f.txt", RW, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens)
        << c.disposition << (c.exists ? " on a file" : " on nothing");
    EXPECT_EQ(sim::FileExists("f.txt") ? sim::ReadFileBytes("f.txt") : "-", c.after) << c.disposition;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}

TEST_F(SimLayerTest, WriteConsoleOutputTakesItsSourceFromTheBufferCoordAndClipsToTheScreen) {
  sim::SetBufferSize(10, 3);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // A 4 x 2 source; the region starts two cells before the right edge.
  std::vector<CHAR_INFO> source(8);
  const char* letters = "abcdefgh";
  for (int i = 0; i < 8; ++i) {
    source[i].Char.AsciiChar = letters[i];
    source[i].Attributes = 0x1E;
  }
  SMALL_RECT region{8, 1, 11, 2};
  ASSERT_TRUE(WriteConsoleOutputA(out, source.data(), COORD{4, 2}, COORD{1, 0}, &region));
  EXPECT_EQ(sim::RowText(1), "        bc");
  EXPECT_EQ(sim::RowText(2), "        fg");
  EXPECT_EQ(sim::CellAt(9, 2).attr, 0x1E);
  EXPECT_EQ(region.Left, 8);
  EXPECT_EQ(region.Right, 9);
  EXPECT_EQ(region.Bottom, 2);
  // A region wider than what the source holds past the buffer coordinate is cut to the source.
  SMALL_RECT wide{0, 0, 9, 0};
  ASSERT_TRUE(WriteConsoleOutputA(out, source.data(), COORD{4, 2}, COORD{2, 0}, &wide));
  EXPECT_EQ(sim::RowText(0), "cd");
  EXPECT_EQ(wide.Right, 1);
  EXPECT_EQ(sim::WriteSizes(), (std::vector<int>{4, 2}));
}

TEST_F(SimLayerTest, ScrollMovesTheRectangleAndFillsWhatItLeft) {
  sim::SetBufferSize(4, 3);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  auto paint = [&] {
    std::vector<CHAR_INFO> cells(12);
    const std::string letters = "abcdefghijkl";
    for (size_t i = 0; i < cells.size(); ++i) {
      cells[i].Char.AsciiChar = letters[i];
      cells[i].Attributes = 7;
    }
    SMALL_RECT all{0, 0, 3, 2};
    WriteConsoleOutputA(out, cells.data(), COORD{4, 3}, COORD{0, 0}, &all);
  };
  CHAR_INFO fill;
  fill.Char.AsciiChar = '.';
  fill.Attributes = 0x1E;

  paint();  // the whole buffer up by one row, as printing does
  SMALL_RECT up{0, 1, 3, 2};
  ASSERT_TRUE(ScrollConsoleScreenBufferA(out, &up, nullptr, COORD{0, 0}, &fill));
  EXPECT_EQ(ScreenRows(), (std::vector<std::string>{"efgh", "ijkl", "...."}));
  EXPECT_EQ(sim::CellAt(0, 2).attr, 0x1E);

  paint();  // an overlapping move to the right, partly off the buffer
  SMALL_RECT block{0, 0, 2, 0};
  ASSERT_TRUE(ScrollConsoleScreenBufferA(out, &block, nullptr, COORD{2, 0}, &fill));
  EXPECT_EQ(sim::RowText(0), "..ab");

  paint();  // the clip rectangle keeps everything outside it
  SMALL_RECT clip{0, 0, 3, 1};
  ASSERT_TRUE(ScrollConsoleScreenBufferA(out, &up, &clip, COORD{0, 0}, &fill));
  EXPECT_EQ(ScreenRows(), (std::vector<std::string>{"efgh", "ijkl", "ijkl"}));
}

TEST_F(SimLayerTest, GetWindowTextCopiesAtMostOneLessThanItsCount) {
  struct {
    size_t titleLength;
    int maxCount;
    int copied;
  } cases[] = {{252, 254, 252}, {253, 254, 253}, {254, 254, 253}, {300, 254, 253}, {5, 1, 0}, {5, 0, 0}};
  for (const auto& c : cases) {
    HWND window = sim::AddWindow(std::string(c.titleLength, 'w'));
    char buffer[300];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_EQ(GetWindowTextA(window, buffer, c.maxCount), c.copied) << c.titleLength << "/" << c.maxCount;
    if (c.maxCount > 0) {
      EXPECT_EQ(buffer[c.copied], '\0');
      EXPECT_EQ(std::string(buffer), std::string(size_t(c.copied), 'w'));
    } else {
      EXPECT_EQ(buffer[0], 'x');  // nothing written at all
    }
    sim::RemoveWindow(window);
  }
  char buffer[8] = "old";
  EXPECT_EQ(GetWindowTextA((HWND)(uintptr_t)0x999, buffer, 8), 0);
  EXPECT_EQ(std::string(buffer), "");
}

TEST_F(SimLayerTest, TheNarrowTitleEndsBeforeACharacterThatDoesNotFitWhole) {
  const std::u16string a252(252, u'a');
  struct {
    UINT ansi;
    std::u16string title;
    std::string copied;
  } cases[] = {
      {CP_UTF8, a252 + u"\u0416", std::string(252, 'a')},  // Zhe takes two bytes, one is left
      {CP_UTF8, a252.substr(1) + u"\u0416", std::string(251, 'a') + "\xD0\x96"},
      {CP_UTF8, a252 + u"\U0001F3B5", std::string(252, 'a')},
      {CP_UTF8, a252.substr(3) + u"\U0001F3B5", std::string(249, 'a') + "\xF0\x9F\x8E\xB5"},
      {1252, a252 + u"\u00E9x", std::string(252, 'a') + "\xE9"},
      {1252, a252 + u"\u0416", std::string(252, 'a') + "?"},  // a letter the page lacks
  };
  for (const auto& c : cases) {
    sim::Reset();
    sim::SetCodePages(c.ansi, 1252, 437);
    HWND window = sim::AddWindow(c.title);
    char buffer[300] = {};
    EXPECT_EQ(GetWindowTextA(window, buffer, 254), int(c.copied.size())) << c.ansi << " " << c.copied.size();
    EXPECT_EQ(std::string(buffer), c.copied);
  }
}

TEST_F(SimLayerTest, APseudoConsoleIsAHiddenWindowOwnedByTheTerminalThatShowsItsFocusedTab) {
  sim::SetTitle(u"cmd - launcher");
  HWND before = sim::AddWindow("player");
  const sim::PseudoConsole host = sim::HostInTerminal();
  EXPECT_EQ(GetConsoleWindow(), host.console);
  EXPECT_FALSE(IsWindowVisible(host.console));
  EXPECT_TRUE(IsWindowVisible(host.terminal));
  EXPECT_TRUE(IsWindowVisible(before));
  EXPECT_EQ(GetAncestor(host.console, GA_ROOTOWNER), host.terminal);
  EXPECT_EQ(GetAncestor(host.console, GA_ROOT), host.console);
  EXPECT_EQ(GetAncestor(host.terminal, GA_ROOTOWNER), host.terminal);
  EXPECT_EQ(GetAncestor(host.console, GA_PARENT), nullptr);
  EXPECT_EQ(GetAncestor((HWND)(uintptr_t)0x999, GA_ROOTOWNER), nullptr);
  HWND dialog = sim::AddWindow("dialog");
  sim::SetOwnerWindow(dialog, host.console);
  EXPECT_EQ(GetAncestor(dialog, GA_ROOTOWNER), host.terminal);
  WCHAR name[64] = {};
  EXPECT_EQ(GetClassNameW(host.terminal, name, 64), 29);
  EXPECT_EQ(std::u16string((const char16_t*)name), sim::TerminalWindowClass);
  EXPECT_EQ(GetClassNameW(host.console, name, 7), 6);
  EXPECT_EQ(std::u16string((const char16_t*)name), u"Pseudo");
  EXPECT_EQ(GetClassNameW(before, name, 64), 9);
  EXPECT_EQ(GetClassNameW((HWND)(uintptr_t)0x999, name, 64), 0);

  auto titleOf = [](HWND window) {
    char title[64] = {};
    GetWindowTextA(window, title, 64);
    return std::string(title);
  };
  EXPECT_EQ(titleOf(host.console), "");
  EXPECT_EQ(titleOf(host.terminal), "cmd - launcher");
  sim::SetTitle(u"launcher.exe song.mp3");
  EXPECT_EQ(titleOf(host.terminal), "launcher.exe song.mp3");
  // The console's right to the front passes through the terminal while its tab is focused.
  sim::SetForeground(host.terminal);
  EXPECT_TRUE(SetForegroundWindow(host.terminal));
  sim::FocusOtherTab(u"Winamp tools");
  EXPECT_EQ(titleOf(host.terminal), "Winamp tools");
  sim::SetTitle(u"launcher.exe other.mp3");
  EXPECT_EQ(titleOf(host.terminal), "Winamp tools");
  EXPECT_FALSE(SetForegroundWindow(before));
  sim::FocusProgramsTab();
  EXPECT_EQ(titleOf(host.terminal), "launcher.exe other.mp3");
  sim::RenameProgramsTab(u"evening");
  sim::SetTitle(u"launcher.exe late.mp3");
  EXPECT_EQ(titleOf(host.terminal), "evening");
  EXPECT_TRUE(SetForegroundWindow(before));
}

struct Visit {
  std::vector<std::string> titles;
  int stopAfter = 0;             // return 0 after this many windows; 0: never
  HWND removeOnFirst = nullptr;  // removed (and one window added) during the first visit
};

BOOL CALLBACK VisitEnumProc(HWND window, LPARAM param) {
  Visit* visit = reinterpret_cast<Visit*>(param);
  char title[32];
  GetWindowTextA(window, title, 32);
  visit->titles.push_back(title);
  if (visit->titles.size() == 1 && visit->removeOnFirst) {
    sim::RemoveWindow(visit->removeOnFirst);
    sim::AddWindow("added meanwhile");
  }
  return int(visit->titles.size()) == visit->stopAfter ? 0 : -1;
}

TEST_F(SimLayerTest, EnumWindowsVisitsASnapshotAndStopsOnZero) {
  sim::AddWindow("one");
  HWND two = sim::AddWindow("two");
  sim::AddWindow("three");
  Visit stopping;
  stopping.stopAfter = 2;
  EXPECT_FALSE(EnumWindows(VisitEnumProc, LPARAM(&stopping)));
  EXPECT_EQ(stopping.titles, (std::vector<std::string>{"one", "two"}));
  Visit changing;
  changing.removeOnFirst = two;
  EXPECT_TRUE(EnumWindows(VisitEnumProc, LPARAM(&changing)));
  EXPECT_EQ(changing.titles, (std::vector<std::string>{"one", "three"}));
}

TEST_F(SimLayerTest, OnlyTheForegroundProcessOrAThreadJoinedToItsInputMovesTheFrontAndNoneUnderTheLock) {
  enum Front { None, Console, Player, OwnWindow };
  struct {
    const char* what;
    Front front;
    bool joined;  // the program's thread joined to the player's
    bool locked;
    bool moves;
  } cases[] = {
      {"nothing in front", None, false, false, true},
      {"the program's console in front", Console, false, false, true},
      {"another program's window in front", Player, false, false, false},
      {"a window of the program's own process in front", OwnWindow, false, false, true},
      {"joined to the front window's thread", Player, true, false, true},
      {"joined, but the lock holds", Player, true, true, false},
      {"the console in front, but the lock holds", Console, false, true, false},
  };
  for (const auto& c : cases) {
    sim::Reset();
    HWND console = sim::AddWindow("console");
    HWND player = sim::AddWindow("player");
    HWND other = sim::AddWindow("other");
    sim::SetConsoleWindow(console);
    HWND own = sim::AddWindow("own");
    sim::SetWindowOwner(own, sim::ProgramThreadId, sim::ProgramProcessId);
    const HWND fronts[] = {nullptr, console, player, own};
    sim::SetForeground(fronts[c.front]);
    const DWORD playerThread = GetWindowThreadProcessId(player, nullptr);
    if (c.joined) {
      ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), playerThread, TRUE));
    }
    sim::LockForeground(c.locked);
    HWND before = sim::Foreground();
    EXPECT_EQ(SetForegroundWindow(other), c.moves ? TRUE : FALSE) << c.what;
    EXPECT_EQ(sim::Foreground(), c.moves ? other : before) << c.what;
    EXPECT_EQ(GetForegroundWindow(), sim::Foreground());
  }
}

TEST_F(SimLayerTest, ThreadsJoinAndPartOnlyAsTheyMay) {
  HWND player = sim::AddWindow("player");
  HWND hung = sim::AddWindow("hung");
  sim::SetWindowHung(hung, true);
  DWORD process = 0;
  const DWORD playerThread = GetWindowThreadProcessId(player, &process);
  EXPECT_NE(playerThread, sim::ProgramThreadId);
  EXPECT_NE(process, sim::ProgramProcessId);
  EXPECT_EQ(GetWindowThreadProcessId(sim::AddWindow("another"), nullptr), playerThread + 0x20);
  const DWORD own = GetCurrentThreadId();
  EXPECT_FALSE(AttachThreadInput(own, own, TRUE));
  EXPECT_FALSE(AttachThreadInput(own, 0x7777, TRUE));  // no such thread
  EXPECT_FALSE(AttachThreadInput(own, playerThread, FALSE));
  EXPECT_TRUE(AttachThreadInput(own, playerThread, TRUE));
  EXPECT_EQ(sim::InputAttachments().size(), 1u);
  EXPECT_TRUE(AttachThreadInput(own, playerThread, FALSE));
  EXPECT_TRUE(sim::InputAttachments().empty());
  EXPECT_TRUE(IsHungAppWindow(hung));
  EXPECT_FALSE(IsHungAppWindow(player));
  EXPECT_THROW(AttachThreadInput(own, GetWindowThreadProcessId(hung, nullptr), TRUE), sim::Hang);
  // A window that goes away takes the front with it.
  sim::SetForeground(player);
  sim::RemoveWindow(player);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(player, nullptr), 0u);
  sim::NoConsole(true);
  sim::SetConsoleWindow(hung);
  EXPECT_EQ(GetConsoleWindow(), nullptr);
}

TEST_F(SimLayerTest, AHandleKeptAcrossResetNamesNothing) {
  HWND window = sim::AddWindow("player");
  HANDLE in = CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  sim::Reset();
  EXPECT_NE(sim::AddWindow("player"), window);
  EXPECT_FALSE(SetForegroundWindow(window));
  HANDLE again = CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(again, in);
  DWORD mode;
  EXPECT_FALSE(GetConsoleMode(in, &mode));
}

TEST_F(SimLayerTest, ABlockingReadWaitsForTheNextScheduledEvent) {
  HANDLE in = CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  std::vector<uint64_t> ran;
  sim::At(900, [&] { ran.push_back(sim::NowMs()); });
  sim::At(500, [&] {
    ran.push_back(sim::NowMs());
    sim::PushKey('s', 0x1F);
  });
  INPUT_RECORD records[4];
  DWORD read = 9;
  ASSERT_TRUE(PeekConsoleInputA(in, records, 4, &read));
  EXPECT_EQ(read, 0u);
  ASSERT_TRUE(ReadConsoleInputA(in, records, 4, &read));
  EXPECT_EQ(sim::NowMs(), 500u);
  EXPECT_EQ(read, 2u);
  EXPECT_TRUE(records[0].Event.KeyEvent.bKeyDown);
  EXPECT_FALSE(records[1].Event.KeyEvent.bKeyDown);
  EXPECT_EQ(records[1].Event.KeyEvent.uChar.AsciiChar, 's');

  Sleep(1000);  // the later action runs on the way, at its own time
  EXPECT_EQ(ran, (std::vector<uint64_t>{500, 900}));
  EXPECT_EQ(sim::NowMs(), 1500u);
  EXPECT_THROW(ReadConsoleInputA(in, records, 1, &read), sim::Hang);
}

TEST_F(SimLayerTest, TheConsoleInputIsSignalledWhileItHoldsAnyEvent) {
  HANDLE in = CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(in, 0), WAIT_TIMEOUT);
  sim::At(300, [] { sim::PushFocus(); });
  EXPECT_EQ(WaitForSingleObject(in, 200), WAIT_TIMEOUT);  // the clock at the timeout's end
  EXPECT_EQ(sim::NowMs(), 200u);
  EXPECT_EQ(WaitForSingleObject(in, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(sim::NowMs(), 300u);
  INPUT_RECORD record;
  DWORD read = 0;
  ASSERT_TRUE(PeekConsoleInputA(in, &record, 1, &read));
  EXPECT_EQ(WaitForSingleObject(in, 0), WAIT_OBJECT_0);  // a peek leaves the event unread
  ASSERT_TRUE(ReadConsoleInputA(in, &record, 1, &read));
  EXPECT_EQ(WaitForSingleObject(in, 0), WAIT_TIMEOUT);
  EXPECT_THROW(WaitForSingleObject(in, INFINITE), sim::Hang);

  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  EXPECT_EQ(WaitForSingleObject(out, 0), WAIT_FAILED);
  sim::InjectFault({.call = "WaitForSingleObject", .error = ERROR_INVALID_HANDLE});
  EXPECT_EQ(WaitForSingleObject(in, 0), WAIT_FAILED);
  EXPECT_EQ(sim::LastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(SimLayerTest, FileTypesAndFinalNamesOfStandardInputAndFiles) {
  struct {
    const char* what;
    void (*world)();
    DWORD type;
    DWORD error;
  } cases[] = {
      {"on the console", [] {}, FILE_TYPE_CHAR, ERROR_INVALID_HANDLE},
      {"from NUL", [] { sim::RedirectStdInput(true); }, FILE_TYPE_CHAR, ERROR_INVALID_FUNCTION},
      {"from Wine's Unix nothing", [] { sim::RedirectStdInputUnnamed(); }, FILE_TYPE_CHAR,
       ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    sim::Reset();
    c.world();
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    EXPECT_EQ(GetFileType(in), c.type) << c.what;
    char name[MAX_PATH];
    EXPECT_EQ(GetFinalPathNameByHandleA(in, name, sizeof name, 0), 0u) << c.what;
    EXPECT_EQ(sim::LastError(), c.error) << c.what;
  }
  sim::WriteFileBytes("a.txt", "a");
  HANDLE file = CreateFileA("a.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  char name[MAX_PATH];
  EXPECT_EQ(GetFileType(file), FILE_TYPE_DISK);
  EXPECT_EQ(GetFinalPathNameByHandleA(file, name, 5, 0), 10u);  // too small: the size it needs
  ASSERT_EQ(GetFinalPathNameByHandleA(file, name, sizeof name, 0), 9u);
  EXPECT_STREQ(name, "\\\\?\\a.txt");
  CloseHandle(file);
  EXPECT_EQ(GetFileType(file), FILE_TYPE_UNKNOWN);
}

// Which handlers a control event reaches, last added first, and whether the process ends.
std::string CtrlCalls;
BOOL PassesOn(DWORD event) {
  CtrlCalls += "p" + std::to_string(event);
  return FALSE;
}
BOOL Keeps(DWORD event) {
  CtrlCalls += "k" + std::to_string(event);
  return TRUE;
}

TEST_F(SimLayerTest,
       AControlEventGoesToTheHandlersLastAddedFirstUntilOneKeepsItAndCloseEndsTheProcessAnyway) {
  struct Case {
    const char* what;
    std::vector<PHANDLER_ROUTINE> added;
    bool ignoreCtrlC;
    DWORD event;
    const char* reached;
    bool ends;
  } cases[] = {
      {"no handler: the default one ends it", {}, false, CTRL_BREAK_EVENT, "", true},
      {"every handler passes it on", {PassesOn, PassesOn}, false, CTRL_BREAK_EVENT, "p1p1", true},
      {"the last added keeps it", {PassesOn, Keeps}, false, CTRL_BREAK_EVENT, "k1", false},
      {"one added before keeps it", {Keeps, PassesOn}, false, CTRL_C_EVENT, "p0k0", false},
      {"a close ends it although kept", {Keeps}, false, CTRL_CLOSE_EVENT, "k2", true},
      {"Ctrl+C ignored", {PassesOn}, true, CTRL_C_EVENT, "", false},
      {"Ctrl+Break is not", {PassesOn}, true, CTRL_BREAK_EVENT, "p1", true},
  };
  for (const Case& c : cases) {
    sim::Reset();
    CtrlCalls.clear();
    for (PHANDLER_ROUTINE handler : c.added) EXPECT_TRUE(SetConsoleCtrlHandler(handler, TRUE)) << c.what;
    EXPECT_TRUE(SetConsoleCtrlHandler(nullptr, c.ignoreCtrlC)) << c.what;
    bool ended = false;
    try {
      sim::DeliverCtrlEvent(c.event);
    } catch (const sim::ProcessExit& exit) {
      ended = true;
      EXPECT_EQ(exit.code, sim::ControlExitCode) << c.what;
    }
    EXPECT_EQ(ended, c.ends) << c.what;
    EXPECT_EQ(CtrlCalls, c.reached) << c.what;
  }
  // A removal takes the last registration away, and fails for a handler not in the list.
  sim::Reset();
  SetConsoleCtrlHandler(Keeps, TRUE);
  SetConsoleCtrlHandler(PassesOn, TRUE);
  EXPECT_TRUE(SetConsoleCtrlHandler(Keeps, FALSE));
  EXPECT_EQ(sim::CtrlHandlers(), 1u);
  EXPECT_FALSE(SetConsoleCtrlHandler(Keeps, FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(SimLayerTest, WaitsEndAtTheTimeLimit) {
  sim::SetTimeLimitMs(10000);
  HWND hung = sim::AddWindow("Winamp");
  sim::SetWindowHung(hung, true);
  EXPECT_THROW(SendMessageA(hung, WM_CLOSE, 0, 0), sim::Hang);
  DWORD_PTR result = 7;
  EXPECT_EQ(SendMessageTimeoutA(hung, WM_CLOSE, 0, 0, SMTO_NORMAL, 4000, &result), 0);
  EXPECT_EQ(sim::LastError(), DWORD(ERROR_TIMEOUT));
  EXPECT_EQ(sim::NowMs(), 4000u);
  EXPECT_TRUE(sim::WindowExists(hung));
  SimNoteBusyLoop(-5);  // no time at all
  SimNoteBusyLoop(2000000);
  EXPECT_EQ(sim::NowMs(), 6000u);
  EXPECT_THROW(Sleep(5000), sim::Hang);
  EXPECT_EQ(sim::NowMs(), 10000u);
  EXPECT_EQ(sim::BusyLoops(), (std::vector<int32_t>{-5, 2000000}));
}

TEST_F(SimLayerTest, LocalTimeRunsWithTheClockAndWrapsAtMidnight) {
  sim::SetLocalTime(23, 59, 59, 999);
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  Sleep(1);
  GetLocalTime(&after);
  EXPECT_EQ(before.wHour, 23);
  EXPECT_EQ(before.wMilliseconds, 999);
  EXPECT_EQ(after.wHour, 0);
  EXPECT_EQ(after.wMinute, 0);
  EXPECT_EQ(after.wSecond, 0);
  EXPECT_EQ(after.wMilliseconds, 0);
  EXPECT_EQ(after.wDay, before.wDay + 1);
}

TEST_F(SimLayerTest, TheFaultTableFailsTheNthCallOnceOrFromThenOnCountedFromWhenItIsSet) {
  struct Case {
    const char* what;
    int callsBefore;  // made before the faults are set
    std::vector<sim::Fault> faults;
    std::string outcomes;  // of the next five calls: + succeeds, - fails
  };
  const Case cases[] = {
      {"once", 0, {{.call = "SetConsoleTextAttribute", .nth = 2}}, "+-+++"},
      {"from then on", 0, {{.call = "SetConsoleTextAttribute", .nth = 2, .fromThenOn = true}}, "+----"},
      {"counted from when it is set", 3, {{.call = "SetConsoleTextAttribute", .nth = 1}}, "-++++"},
      {"two faults, each counting every call",
       0,
       {{.call = "SetConsoleTextAttribute", .nth = 1}, {.call = "SetConsoleTextAttribute", .nth = 4}},
       "-++-+"},
      {"another call's fault", 0, {{.call = "GetConsoleMode", .fromThenOn = true}}, "+++++"},
  };
  for (const Case& c : cases) {
    sim::Reset();
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (int i = 0; i < c.callsBefore; ++i) SetConsoleTextAttribute(out, 7);
    for (sim::Fault fault : c.faults) {
      fault.error = 1234;
      sim::InjectFault(fault);
    }
    std::string outcomes;
    for (WORD attribute = 1; attribute <= 5; ++attribute) {
      const uint16_t before = sim::TextAttribute();
      const bool ok = SetConsoleTextAttribute(out, attribute);
      outcomes += ok ? '+' : '-';
      EXPECT_EQ(sim::TextAttribute(), ok ? attribute : before) << c.what << ": a failed call changes nothing";
      if (!ok) {
        EXPECT_EQ(sim::LastError(), 1234u) << c.what;
      }
    }
    EXPECT_EQ(outcomes, c.outcomes) << c.what;
    EXPECT_EQ(sim::CountCalls("SetConsoleTextAttribute"), c.callsBefore + 5)
        << c.what << ": failed calls are logged";
    const auto failed = sim::FailedCalls();
    ASSERT_EQ(failed.size(), size_t(std::count(outcomes.begin(), outcomes.end(), '-'))) << c.what;
    for (const sim::Call& call : failed) EXPECT_EQ(call.name, "SetConsoleTextAttribute") << c.what;
  }
  sim::Reset();
  EXPECT_TRUE(SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), 7)) << "Reset empties the table";
}

TEST_F(SimLayerTest, EveryCallOfTheFaultTableFailsWhenItsFaultIsSet) {
  const DWORD error = 0x4242;
  for (const sim::FailingCall& call : sim::FailingCalls) {
    sim::Reset();
    sim::InjectFault({.call = call.name, .error = error});
    EXPECT_TRUE(call.failed(error)) << call.name << " gives its failure result";
    // The heap calls are neither logged nor set the last error.
    const bool logged = sim::CountCalls(call.name) > 0;
    EXPECT_EQ(sim::LastError(), logged ? error : 0u) << call.name;
    const std::vector<sim::Call> failed = sim::FailedCalls();
    ASSERT_EQ(failed.size(), logged ? 1u : 0u) << call.name;
    if (logged) {
      EXPECT_EQ(failed[0].name, call.name) << "the call checks its own name";
    }
    EXPECT_EQ(sim::FailingCallNamed(call.name), &call) << "each call has one line";
  }
}

// A fault that could never fire would let a test pass without testing anything.
TEST_F(SimLayerTest, AFaultThatCouldNeverFireIsRefused) {
  for (const char* name :
       {"ReadFileA", "readfile", "", "Sleep", "GetCommandLineA", "HeapFree", "SimNoteBusyLoop"})
    EXPECT_THROW(sim::InjectFault({.call = name}), std::invalid_argument) << name;
  EXPECT_THROW(sim::InjectFault({.call = "ReadFile", .nth = 0}), std::invalid_argument);
  EXPECT_THROW(sim::InjectFault({.call = "ReadFile", .kind = sim::FaultKind::None}), std::invalid_argument);
  EXPECT_NO_THROW(sim::InjectFault({.call = "ReadFile"}));
}

TEST_F(SimLayerTest, AWriteThatFailsHalfDoneWritesTheFirstHalfOfTheBytes) {
  HANDLE file = Open("out.txt", Wr, 0, CREATE_ALWAYS);
  sim::InjectFault({.call = "WriteFile", .error = ERROR_DISK_FULL, .kind = sim::FaultKind::WritesHalf});
  DWORD written = 99;
  EXPECT_FALSE(WriteFile(file, "abcdef", 6, &written, nullptr));
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(sim::LastError(), DWORD(ERROR_DISK_FULL));
  EXPECT_TRUE(WriteFile(file, "gh", 2, &written, nullptr));
  CloseHandle(file);
  EXPECT_EQ(sim::ReadFileBytes("out.txt"), "abcgh");
}

TEST_F(SimLayerTest, EnvironmentNamesMatchWithoutCaseAndAStartSeesTheBlockItIsGiven) {
  sim::SetEnvironment({"Path=C:\\", "TEMP=T"});
  SetEnvironmentVariableA("PATH", "D:\\");
  SetEnvironmentVariableA("temp", nullptr);
  EXPECT_EQ(sim::Environment(), std::vector<std::string>{"PATH=D:\\"});
  LPWCH block = GetEnvironmentStringsW();
  SetEnvironmentVariableA("NODEFAULTCURRENTDIRECTORYINEXEPATH", "");
  char line[] = "player x";
  STARTUPINFOA startup = {};
  PROCESS_INFORMATION started = {};
  ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, block,
                             nullptr, &startup, &started));
  ASSERT_TRUE(
      CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
  const auto execs = sim::Execs();
  EXPECT_EQ(execs[0].environment, std::vector<std::string>{"PATH=D:\\"});
  EXPECT_EQ(execs[1].environment,
            (std::vector<std::string>{"PATH=D:\\", "NODEFAULTCURRENTDIRECTORYINEXEPATH="}));
  EXPECT_FALSE(execs[0].currentFolderSearched) << "an empty value counts as set";
  EXPECT_EQ(execs[0].show, UINT(-1));
  EXPECT_TRUE(FreeEnvironmentStringsW(block));
  EXPECT_FALSE(FreeEnvironmentStringsW(block));
  EXPECT_EQ(sim::OpenProcessHandles(), 4);
}

TEST_F(SimLayerTest, ATimerPostsEveryPeriodUntilKilledAndAnEmptyQueueWithNothingToComeHangs) {
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  sim::At(2500, [window] { sim::PostToProgram(window, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1); });
  SetTimer(window, 7, 1000, nullptr);
  std::vector<std::pair<UINT, uint64_t>> got;
  MSG message;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    got.push_back({message.message, sim::NowMs()});
  }
  EXPECT_EQ(got, (std::vector<std::pair<UINT, uint64_t>>{
                     {WM_TIMER, 1000}, {WM_TIMER, 2000}, {MM_MCINOTIFY, 2500}, {WM_TIMER, 3000}}));
  EXPECT_TRUE(KillTimer(window, 7));
  EXPECT_THROW(GetMessageA(&message, nullptr, 0, 0), sim::Hang);
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_TRUE(sim::OwnWindows().empty());
}

}  // namespace

namespace {

std::u16string Wide(UINT page, const std::string& bytes, DWORD flags = 0) {
  WCHAR out[64] = {};
  int n = MultiByteToWideChar(page, flags, bytes.data(), int(bytes.size()), out, 64);
  return n > 0 ? std::u16string(out, out + n) : std::u16string(u"(failed)");
}

std::string Narrow(UINT page, const std::u16string& wide, BOOL* usedDefault = nullptr) {
  char out[64] = {};
  std::vector<WCHAR> units(wide.begin(), wide.end());
  int n = WideCharToMultiByte(page, 0, units.data(), int(units.size()), out, 64, nullptr, usedDefault);
  return n > 0 ? std::string(out, n) : "(failed)";
}

}  // namespace

// The code pages that the programs and the tests meet: the ANSI pages read and write every byte,
// the console's OEM page holds other letters at the same bytes, and UTF-8 is checked strictly on
// request.
// As since Vista: a name cut to the buffer still ends in a zero, and the result is the buffer's size.
TEST_F(SimLayerTest, TheProgramsOwnFileNameIsCutToTheBufferWithItsZero) {
  sim::SetModuleName("C:\\orv\\introkit.exe");
  char name[32];
  EXPECT_EQ(GetModuleFileNameA(nullptr, name, sizeof name), 19u);
  EXPECT_STREQ(name, "C:\\orv\\introkit.exe");
  EXPECT_EQ(GetModuleFileNameA(nullptr, name, 8), 8u);
  EXPECT_EQ(sim::LastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(name, "C:\\orv\\");
}

TEST_F(SimLayerTest, CodePagesConvertThroughUtf16AsWindowsTablesHaveThem) {
  EXPECT_EQ(Wide(1252, "M\xFAsica\x80\x81"), u"M\u00fasica\u20ac\u0081");
  EXPECT_EQ(Wide(1251, "\xCC\xF3\xE7"), u"\u041c\u0443\u0437");
  EXPECT_EQ(Wide(850, "\xA3"), u"\u00fa");
  EXPECT_EQ(Wide(CP_UTF8, "\xF0\x9F\x8E\xB5\xC3"), u"\U0001F3B5\ufffd");
  EXPECT_EQ(Wide(CP_UTF8, "\xC3", MB_ERR_INVALID_CHARS), u"(failed)");
  EXPECT_EQ(sim::LastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  for (const char* overlong : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
    EXPECT_EQ(Wide(CP_UTF8, overlong, MB_ERR_INVALID_CHARS), u"(failed)") << overlong;
  EXPECT_EQ(Wide(932, "a"), u"(failed)");  // no table

  BOOL usedDefault = FALSE;
  EXPECT_EQ(Narrow(1252, u"\u00fa\u0416", &usedDefault), "\xFA?");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(Narrow(CP_UTF8, u"\U0001F3B5\xD800"), "\xF0\x9F\x8E\xB5\xEF\xBF\xBD");
  EXPECT_EQ(Narrow(CP_UTF8, u"a", &usedDefault), "(failed)");  // UTF-8 takes no default character
  char small[2];
  const WCHAR three[] = {'a', 'b', 'c'};
  EXPECT_EQ(WideCharToMultiByte(1252, 0, three, 3, small, 2, nullptr, nullptr), 0);
  EXPECT_EQ(sim::LastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(WideCharToMultiByte(1252, 0, three, 3, nullptr, 0, nullptr, nullptr), 3);

  // Under the manifest the process's page is UTF-8; the locale still names the legacy one.
  sim::SetCodePages(65001, 1251, 850);
  EXPECT_EQ(GetACP(), 65001u);
  DWORD legacy = 0;
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPSTR>(&legacy), sizeof legacy),
            4);
  EXPECT_EQ(legacy, 1251u);
  char digits[8] = {};
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, digits, 8), 5);
  EXPECT_STREQ(digits, "1251");
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, digits, 3), 0);
  EXPECT_EQ(sim::LastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_THROW(sim::SetCodePages(932, 1252, 850), std::invalid_argument);
}

// One title, three forms: the console's A call in its OEM page, a window's A call in the ANSI
// page, and both W calls as they are; a console title too long for the size comes back as 0.
TEST_F(SimLayerTest, TitlesAreWideAndTheACallsGiveThemInTheirOwnCodePages) {
  sim::SetCodePages(1252, 1252, 850);
  sim::SetTitle(u"M\u00fasica");
  HWND window = sim::AddWindow(u"M\u00fasica");
  char a[16] = {};
  WCHAR w[16] = {};
  EXPECT_EQ(GetConsoleTitleA(a, 16), 6u);
  EXPECT_STREQ(a, "M\xA3sica");
  EXPECT_EQ(GetWindowTextA(window, a, 16), 6);
  EXPECT_STREQ(a, "M\xFAsica");
  EXPECT_EQ(GetConsoleTitleW(w, 16), 6u);
  EXPECT_EQ(std::u16string(w, w + 6), u"M\u00fasica");
  EXPECT_EQ(GetWindowTextW(window, w, 4), 3);
  EXPECT_EQ(std::u16string(w, w + 4), std::u16string(u"M\u00fas\0", 4));
  std::fill(std::begin(a), std::end(a), 'x');
  EXPECT_EQ(GetConsoleTitleA(a, 6), 6u);  // fills the buffer exactly: no terminating zero
  EXPECT_EQ(a[6], 'x');
  EXPECT_EQ(GetConsoleTitleA(a, 5), 0u);
  EXPECT_EQ(GetConsoleTitleW(w, 5), 0u);
}
