// Bringing the program's own console window to the front: by the window that shows the console,
// else by its title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hushbox/hushbox.h"
#include "launcher/launcher.h"
#include "programkit.h"
#include "services/services.h"
#include "shared/shared.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

class FocusTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    StartUp();
  }
};

TEST_F(FocusTest, TheSearchTakesTheFirstWindowWithExactlyTheTitle) {
  const std::string long300(300, 'L');
  struct Case {
    std::vector<std::string> windows;
    std::string wanted;
    int found;  // index into windows, -1 for none
  } cases[] = {
      {{"Intro console"}, "Intro console", 0},
      {{"intro console", "Intro Console", "Intro console "}, "Intro console", -1},  // case and length count
      {{"other", "Intro", "Intro", "Intro"}, "Intro", 1},
      {{"", "x"}, "", -1},  // an empty title never matches
      {{}, "Intro", -1},
      {{long300}, long300.substr(0, 253), 0},  // only 253 characters of a title take part
      {{long300}, long300.substr(0, 254), -1},
      {{long300}, long300, -1},
  };
  for (const Case& c : cases) {
    sim::Reset();
    std::vector<HWND> handles;
    for (const std::string& title : c.windows) handles.push_back(sim::AddWindow(title));
    HWND expected = c.found < 0 ? nullptr : handles[c.found];
    EXPECT_EQ(FindWindowByTitle(T(c.wanted)), expected) << c.wanted.substr(0, 20);
    EXPECT_EQ(FoundWindow, expected);
    EXPECT_EQ(std::string(TitleToMatch.Bytes(), TitleToMatch.Size()), c.wanted);
    // The enumeration stops at the window found; titles are read with the count 254.
    size_t visited = c.found < 0 ? c.windows.size() : c.found + 1;
    std::vector<std::string> reads = ArgsOf("GetWindowTextW");
    ASSERT_EQ(reads.size(), visited);
    for (size_t i = 0; i < visited; ++i) EXPECT_EQ(reads[i], HexOf(handles[i]) + "|254");
    EXPECT_EQ(ArgsOf("EnumWindows"), std::vector<std::string>{"123"});
  }
}

TEST_F(FocusTest, AFailedSearchGivesNothingWhateverAnEarlierSearchFound) {
  HWND first = sim::AddWindow("first");
  EXPECT_EQ(FindWindowByTitle(T("first")), first);
  EXPECT_EQ(FindWindowByTitle(T("nothing like it")), nullptr);
  EXPECT_EQ(FoundWindow, nullptr);
}

TEST_F(FocusTest, TheConsoleWindowComesToTheFront) {
  struct Case {
    std::string consoleTitle;
    std::vector<std::string> windows;
    int found;
  } cases[] = {
      {"C:\\intros\\launcher.exe", {"Winamp", "c:\\intros\\launcher.exe", "C:\\intros\\launcher.exe"}, 2},
      {"launcher", {"Winamp"}, -1},
      {std::string(253, 't'), {std::string(253, 't')}, 0},
      // Titles of any length are read whole, and their first 253 characters take part.
      {std::string(300, 't'), {std::string(300, 't')}, 0},
      {"", {"", "x"}, -1},
  };
  for (const Case& c : cases) {
    sim::Reset();
    StartUp();
    sim::SetTitle(c.consoleTitle);
    std::vector<HWND> handles;
    for (const std::string& title : c.windows) handles.push_back(sim::AddWindow(title));
    FocusOwnConsole();
    // Nothing is asked for when no window carries the title, and nothing is printed.
    std::vector<HWND> expected;
    if (c.found >= 0) expected.push_back(handles[c.found]);
    EXPECT_EQ(sim::ForegroundRequests(), expected) << c.consoleTitle.substr(0, 20);
    EXPECT_EQ(sim::RowText(0), "");
  }
}

// The console's code page (437) is neither the program's UTF-8 nor its 1252; the narrow calls
// would give the console's title and a window's in different bytes, cut a long one inside a
// character, and turn every letter 1252 lacks into the same "?".
TEST_F(FocusTest, AConsoleTitledWithLettersOutsideAsciiIsFoundUnderEitherCodePage) {
  const std::u16string a252(252, u'a');
  struct {
    const char* what;
    std::u16string title;
    std::u16string before;  // a window met first, which is not the console's
  } cases[] = {
      {"an accented letter", u"launcher.exe C:\\M\u00FAsica\\a.mp3", u"Winamp"},
      {"Cyrillic, and another Cyrillic title as long", u"\u041F\u0440\u0438\u0432\u0435\u0442",
       u"\u0425\u043E\u0440\u043E\u0448\u043E"},
      {"Japanese", u"launcher.exe D:\\\u97F3\u697D.mp3", u"launcher.exe D:\\\u6620\u753B.mp3"},
      {"an emoji", u"launcher.exe \U0001F3B5.mp3", u"launcher.exe \U0001F3B6.mp3"},
      {"252 letters and a Zhe, which ends at the limit", a252 + u"\u0416", a252 + u"\u0417"},
      {"a character cut by the limit is left out whole", a252 + u"\U0001F3B5", a252 + u"x"},
  };
  for (const auto& c : cases) {
    for (UINT ansi : {CP_UTF8, 1252u}) {
      sim::Reset();
      sim::SetCodePages(ansi, 1252, 437);
      StartUp();
      sim::SetTitle(c.title);
      sim::AddWindow(c.before);
      HWND console = sim::AddWindow(c.title);
      FocusOwnConsole();
      EXPECT_EQ(sim::ForegroundRequests(), std::vector<HWND>{console}) << c.what << " " << ansi;
    }
  }
}

// The console window, titled as the console and in front (the program was started there); then
// a player's window takes the front: when launcher starts the player, or before the program
// starts (a window that hushbox's device opened, say). Gives the console window.
HWND ConsoleInFrontThenPlayer(const std::string& playerTitle, bool startedByTheProgram) {
  HWND console = sim::AddWindow("launcher");
  sim::SetConsoleWindow(console);
  sim::SetForeground(console);
  auto takeTheFront = [playerTitle] { sim::SetForeground(sim::AddWindow(playerTitle)); };
  if (startedByTheProgram) {
    sim::OnStart([takeTheFront](const sim::Exec&) { takeTheFront(); });
  } else {
    takeTheFront();
  }
  return console;
}

TEST_F(FocusTest, TheConsoleWinsTheFrontBackFromThePlayerThatTookIt) {
  struct {
    const char* what;
    int32_t (*program)();
    const char* tail;
    const char* playerTitle;
  } cases[] = {
      {"launcher, Winamp minimised and watched", LauncherMain, "song.mp3", "1. song - Winamp"},
      {"launcher, Winamp shown", LauncherMain, "clip.avi.mp3", "1. clip - Winamp"},
      {"launcher, RealPlayer minimised", LauncherMain, "live.rm", "RealPlayer: live"},
      {"launcher, mplayer shown and not watched", LauncherMain, "movie.avi", "movie.avi - Media Player"},
      {"hushbox, after the MCI start", MciPlayerMain, "movie.avi", "movie.avi - ActiveMovie Window"},
  };
  for (const auto& c : cases) {
    NewCase();
    sim::WriteFileBytes("../orv.cnf",
                        "WinAmpPath=C:\\Winamp\\winamp.exe\r\nRealPlayerPath=C:\\Real\\realplay.exe\r\n");
    HWND console = ConsoleInFrontThenPlayer(c.playerTitle, c.program == LauncherMain);
    EXPECT_EQ(RunProgram(c.program, c.tail, OneLineScript, {SkipKey}), 0u) << c.what;
    EXPECT_EQ(sim::Foreground(), console) << c.what;
    // The first call is refused while the player holds the front; the one joined to its input lands.
    EXPECT_EQ(sim::ForegroundRequests(), (std::vector<HWND>{console, console})) << c.what;
    EXPECT_EQ(sim::CountCalls("AttachThreadInput"), 2) << c.what;
    EXPECT_TRUE(sim::InputAttachments().empty()) << c.what;
  }
}

TEST_F(FocusTest, AFrontThatCannotBeWonIsLeftAfterAFewTriesAndWithoutAConsoleWindowNoneIsAsked) {
  enum Trouble { Hung, Locked, NoWindow };
  struct {
    const char* what;
    Trouble trouble;
    int requests;  // SetForegroundWindow calls in all
    int joins;     // AttachThreadInput calls in all
  } cases[] = {
      {"a player that does not answer is never joined", Hung, 4, 0},
      {"the lock holds whatever the program does", Locked, 4, 6},
      {"no console window, and no window carries the console's title", NoWindow, 0, 0},
  };
  for (const auto& c : cases) {
    sim::Reset();
    StartUp();
    HWND console = ConsoleInFrontThenPlayer("1. song - Winamp", false);
    HWND player = sim::Foreground();
    if (c.trouble == Hung) sim::SetWindowHung(player, true);
    if (c.trouble == Locked) sim::LockForeground(true);
    if (c.trouble == NoWindow) {
      sim::SetConsoleWindow(nullptr);
      sim::SetWindowTitle(console, "Winamp tools");
    }
    FocusOwnConsole();
    EXPECT_EQ(sim::Foreground(), player) << c.what;
    EXPECT_EQ(sim::CountCalls("SetForegroundWindow"), c.requests) << c.what;
    EXPECT_EQ(sim::CountCalls("AttachThreadInput"), c.joins) << c.what;
    EXPECT_TRUE(sim::InputAttachments().empty()) << c.what;
    if (c.trouble == NoWindow) {
      EXPECT_EQ(sim::CountCalls("GetForegroundWindow"), 0);
    }
  }
}

TEST_F(FocusTest, WithoutAConsoleTheTitleIsEmptyAndNoWindowMatches) {
  sim::Reset();
  sim::NoConsole(true);
  StartUp();
  sim::AddWindow("");
  sim::AddWindow("launcher");
  FocusOwnConsole();
  EXPECT_TRUE(sim::ForegroundRequests().empty());
  EXPECT_TRUE(TitleToMatch.Empty());
}

// A terminal that hosts the console titles its window as the console is titled; the console gives
// its title in its own code page (850 here) and the window in the program's, and a long title
// does not fit the console's A call at all. Only the player's window may get the request.
TEST_F(FocusTest, TheTerminalTitledAsTheConsoleGetsNoCloseRequestWhateverTheTitleHolds) {
  const std::u16string longTitle =
      u"C:\\WINDOWS\\system32\\cmd.exe - launcher.exe C:\\Winamp\\" + std::u16string(243, u'x') + u".mp3";
  ASSERT_EQ(longTitle.size(), 300u);
  struct {
    const char* what;
    UINT ansi;
    std::u16string title;
  } cases[] = {
      {"an accented letter under the manifest", 65001, u"launcher.exe C:\\M\u00fasica\\Winamp\\a.mp3"},
      {"an accented letter without the manifest", 1252, u"launcher.exe C:\\M\u00fasica\\Winamp\\a.mp3"},
      {"Japanese and an emoji, which neither page holds", 65001,
       u"launcher.exe D:\\\u97f3\u697d\\Winamp \U0001F3B5.mp3"},
      {"Japanese and an emoji without the manifest", 1252,
       u"launcher.exe D:\\\u97f3\u697d\\Winamp \U0001F3B5.mp3"},
      {"Cyrillic without the manifest", 1252,
       u"launcher.exe C:\\\u041c\u0443\u0437\u044b\u043a\u0430\\Winamp\\a.mp3"},
      {"a title of 300 characters", 65001, longTitle},
      {"a title of 300 characters without the manifest", 1252, longTitle},
  };
  for (const auto& c : cases) {
    NewCase();
    sim::SetCodePages(c.ansi, 1252, 850);
    sim::SetTitle(c.title);
    HWND terminal = sim::AddWindow(c.title);
    HWND player = sim::AddWindow("1. a - Winamp");
    sim::SetConsoleWindow(sim::AddWindow("stand-in"));
    ClosePlayerWindows(T("Winamp"));
    const auto sent = sim::SentMessages();
    ASSERT_EQ(sent.size(), 1u) << c.what;
    EXPECT_EQ(sent[0].window, player) << c.what;
    EXPECT_TRUE(sim::WindowExists(terminal)) << c.what;
  }
}

// A window whose title only begins like the console's, or differs in one letter, is no console.
TEST_F(FocusTest, OnlyTheWholeTitleMakesAWindowTheConsoles) {
  sim::SetCodePages(65001, 1252, 850);
  sim::SetTitle(u"M\u00fasica - Winamp");
  for (const std::u16string& title :
       {std::u16string(u"M\u00fasica - Winamp tools"), std::u16string(u"Musica - Winamp"),
        std::u16string(u"M\u00fasica - Winam")}) {
    sim::ClearCalls();
    HWND window = sim::AddWindow(title);
    NoteOwnConsole();
    EXPECT_FALSE(IsOwnConsole(window, WindowTitle(window)));
    sim::RemoveWindow(window);
  }
  HWND console = sim::AddWindow(u"M\u00fasica - Winamp");
  EXPECT_TRUE(IsOwnConsole(console, WindowTitle(console)));
}

// Both titles are cut alike: at 253 units, before a character whose second half lies beyond them.
TEST_F(FocusTest, TitlesAreReadAsUtf8AndCutAtAWholeCharacter) {
  const std::u16string a252(252, u'a');
  struct {
    std::u16string title;
    std::string read;
  } cases[] = {
      {a252 + u"\u0416x", std::string(252, 'a') + "\xD0\x96"},
      {a252 + u"\U0001F3B5", std::string(252, 'a')},
      {a252 + u"\U0010FFFD", std::string(252, 'a')},
      {a252.substr(1) + u"\U0001F3B5", std::string(251, 'a') + "\xF0\x9F\x8E\xB5"},
      {std::u16string(300, u'a'), std::string(253, 'a')},
      {u"\u041F\u0440\u0438", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {u"", ""},
  };
  for (const auto& c : cases) {
    sim::SetTitle(c.title);
    EXPECT_EQ(S(ConsoleTitle()), c.read) << c.read.size();
    EXPECT_EQ(S(WindowTitle(sim::AddWindow(c.title))), c.read) << c.read.size();
  }
}

TEST_F(FocusTest, AWindowThatIsGoneHasTheEmptyTitle) {
  HWND window = sim::AddWindow("soon gone");
  sim::RemoveWindow(window);
  EXPECT_TRUE(WindowTitle(window).Empty());
}

}  // namespace
