// The windows that show the program's console, under each host: the classic console, Windows
// Terminal with its tabs, Wine's console and a terminal that sets no owner. Whatever their titles
// hold, none of them is taken for the player's or asked to close, and the console comes back to
// the one that shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "programkit.h"
#include "shared/shared.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using HostsTest = SimTest;

// cmd's title while it runs the command holds the player's marker.
const std::u16string ConsoleTitleWithMarker = u"cmd - launcher.exe C:\\Winamp\\song.mp3";
const char* const PlayerTitle = "1. song - Winamp";

struct Host {
  HWND shows = nullptr;        // the window the console comes back to, null for none
  std::vector<HWND> consoles;  // windows of consoles and terminals, met before the player's
};

HWND ConsoleWindowOfClass(const std::u16string& title, const std::u16string& className, bool visible) {
  HWND window = sim::AddWindow(title);
  sim::SetWindowClass(window, className);
  sim::SetWindowVisible(window, visible);
  sim::SetConsoleWindow(window);
  return window;
}

Host ClassicConsole() {
  HWND console = ConsoleWindowOfClass(ConsoleTitleWithMarker, u"ConsoleWindowClass", true);
  return {console, {console}};
}

Host WineConsoleTitledOtherwise() {
  HWND console = ConsoleWindowOfClass(u"Winamp tools", u"WineConsoleClass", true);
  return {console, {console}};
}

Host TerminalShowingTheProgramsTab() {
  sim::PseudoConsole host = sim::HostInTerminal();
  return {host.terminal, {host.terminal, host.console}};
}

Host TerminalShowingAnotherTab() {
  sim::PseudoConsole host = sim::HostInTerminal();
  sim::FocusOtherTab(u"Winamp - playlist.m3u - Notepad");
  return {host.terminal, {host.terminal, host.console}};
}

Host TerminalWithTheTabRenamed() {
  sim::PseudoConsole host = sim::HostInTerminal();
  sim::RenameProgramsTab(u"Winamp evening");
  return {host.terminal, {host.terminal, host.console}};
}

Host SecondTerminalWindowWithTheMarker() {
  HWND second = sim::AddWindow(u"Winamp - cmd");
  sim::SetWindowClass(second, sim::TerminalWindowClass);
  sim::PseudoConsole host = sim::HostInTerminal();
  return {host.terminal, {second, host.terminal, host.console}};
}

// An editor's terminal: a pseudo console whose window has no owner, and a window of the editor's
// own class that it titles as the console.
Host TerminalThatSetsNoOwner() {
  HWND terminal = sim::AddWindow(ConsoleTitleWithMarker);
  sim::SetWindowClass(terminal, u"EditorWindow");
  HWND console = ConsoleWindowOfClass(u"", sim::PseudoConsoleClass, false);
  return {terminal, {terminal, console}};
}

// A terminal that neither the class table nor the title knows: the handles alone tell its windows.
Host TerminalOfClassesNotKnown() {
  HWND terminal = sim::AddWindow(u"Winamp tools");
  sim::SetWindowClass(terminal, u"TerminalOfItsOwn");
  HWND console = ConsoleWindowOfClass(u"Winamp - console", u"ConsoleOfItsOwn", false);
  sim::SetOwnerWindow(console, terminal);
  return {terminal, {terminal, console}};
}

struct HostCase {
  const char* what;
  Host (*setUp)();
};

const HostCase HostCases[] = {
    {"the classic console", ClassicConsole},
    {"Wine's console window, titled otherwise", WineConsoleTitledOtherwise},
    {"Windows Terminal showing the program's tab", TerminalShowingTheProgramsTab},
    {"Windows Terminal showing another tab whose title holds the marker", TerminalShowingAnotherTab},
    {"Windows Terminal with the program's tab renamed", TerminalWithTheTabRenamed},
    {"a second Windows Terminal window with the marker in its title", SecondTerminalWindowWithTheMarker},
    {"a terminal that sets no owner and titles its window as the console", TerminalThatSetsNoOwner},
    {"a console and a terminal of classes not in the table, titled otherwise", TerminalOfClassesNotKnown},
};

Host SetUpHost(const HostCase& c) {
  NewCase();
  sim::SetTitle(ConsoleTitleWithMarker);
  return c.setUp();
}

TEST_F(HostsTest, TheWatchGoesOnWaitingForThePlayerPastEveryConsoleAndTerminal) {
  for (const HostCase& c : HostCases) {
    SetUpHost(c);
    sim::At(3000, [] { sim::AddWindow(PlayerTitle); });
    uint64_t begin = sim::NowMs();
    WaitForPlayerWindow(T("Winamp"));
    EXPECT_EQ(sim::NowMs() - begin, 3500u) << c.what;
  }
}

TEST_F(HostsTest, OnlyThePlayersWindowGetsTheCloseRequest) {
  for (const HostCase& c : HostCases) {
    Host host = SetUpHost(c);
    HWND player = sim::AddWindow(PlayerTitle);
    ClosePlayerWindows(T("Winamp"));
    const auto sent = sim::SentMessages();
    ASSERT_EQ(sent.size(), 1u) << c.what;
    EXPECT_EQ(sent[0].window, player) << c.what;
    for (HWND console : host.consoles) EXPECT_TRUE(sim::WindowExists(console)) << c.what;
  }
}

TEST_F(HostsTest, TheConsoleComesBackToTheWindowThatShowsIt) {
  for (const HostCase& c : HostCases) {
    Host host = SetUpHost(c);
    sim::SetForeground(sim::AddWindow(PlayerTitle));
    FocusOwnConsole();
    EXPECT_EQ(sim::Foreground(), host.shows) << c.what;
    const std::vector<HWND> requests = sim::ForegroundRequests();
    EXPECT_FALSE(requests.empty()) << c.what;
    for (HWND asked : requests) EXPECT_EQ(asked, host.shows) << c.what;
  }
}

TEST_F(HostsTest, AWholeRunClosesThePlayerAloneAndLeavesTheConsoleInFront) {
  for (const HostCase& c : HostCases) {
    Host host = SetUpHost(c);
    sim::WriteFileBytes("../orv.cnf", "WinAmpPath=C:\\Winamp\\winamp.exe\r\n");
    HWND player = nullptr;
    sim::OnStart([&player](const sim::Exec&) {
      sim::At(sim::NowMs() + 2000, [&player] {
        player = sim::AddWindow(PlayerTitle);
        sim::SetForeground(player);
      });
    });
    EXPECT_EQ(RunProgram(LauncherMain, "song.mp3", OneLineScript, {SkipKey}), 0u) << c.what;
    const auto sent = sim::SentMessages();
    ASSERT_EQ(sent.size(), 1u) << c.what;
    EXPECT_EQ(sent[0].window, player) << c.what;
    EXPECT_EQ(sim::Foreground(), host.shows) << c.what;
    for (HWND console : host.consoles) EXPECT_TRUE(sim::WindowExists(console)) << c.what;
  }
}

// Where nothing shows the console, nothing is brought to the front: not even a null window.
TEST_F(HostsTest, WithNoWindowThatShowsTheConsoleTheFrontStays) {
  struct {
    const char* what;
    void (*setUp)();
  } cases[] = {
      {"no console", [] { sim::NoConsole(true); }},
      {"Wine's hidden console in a Linux terminal",
       [] { ConsoleWindowOfClass(u"", u"WineConsoleClass", false); }},
      {"a terminal hidden away, showing another tab",
       [] {
         sim::SetWindowVisible(sim::HostInTerminal().terminal, false);
         sim::FocusOtherTab(u"notes");
       }},
  };
  for (const auto& c : cases) {
    NewCase();
    c.setUp();
    HWND player = sim::AddWindow(PlayerTitle);
    sim::SetForeground(player);
    FocusOwnConsole();
    EXPECT_EQ(sim::Foreground(), player) << c.what;
    EXPECT_TRUE(sim::ForegroundRequests().empty()) << c.what;
  }
}

// A console's window is known by its whole class name, as Windows spells it; any other window
// whose title holds the marker is a player's.
TEST_F(HostsTest, OnlyTheClassesOfConsolesAndTerminalsKeepAWindowFromTheCloseRequest) {
  struct {
    const char* className;
    bool closed;
  } cases[] = {
      {"ConsoleWindowClass", false},  {"CASCADIA_HOSTING_WINDOW_CLASS", false},
      {"PseudoConsoleWindow", false}, {"WineConsoleClass", false},
      {"ConsoleWindowClas", true},    {"WineConsoleClassic", true},
      {"PseudoConsoleWindow2", true}, {"Winamp v1.x", true},
  };
  for (const auto& c : cases) {
    NewCase();
    HWND window = sim::AddWindow(PlayerTitle);
    sim::SetWindowClass(window, std::u16string(c.className, c.className + std::strlen(c.className)));
    ClosePlayerWindows(T("Winamp"));
    EXPECT_EQ(sim::SentMessages().size(), c.closed ? 1u : 0u) << c.className;
  }
}

}  // namespace
