// The close request to the outside player's window at the end of a launcher run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "programkit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using CloserTest = SimTest;

// Adds the windows in enumeration order, closes with the marker and gives the
// index of the window that received the request, -1 for none.
int ClosedWindow(const char* marker, const std::vector<std::string>& titles) {
  NewCase();
  std::vector<HWND> windows;
  for (const std::string& title : titles) windows.push_back(sim::AddWindow(title));
  ClosePlayerWindows(marker);
  const auto sent = sim::SentMessages();
  if (sent.empty()) return -1;
  EXPECT_EQ(sent.size(), 1u) << marker;
  EXPECT_EQ(sent[0].message, WM_CLOSE);
  EXPECT_EQ(sent[0].wParam, 0u);
  EXPECT_EQ(sent[0].lParam, 0);
  // Bounded, so a player that stops answering cannot hold launcher.
  EXPECT_TRUE(sent[0].withTimeout);
  EXPECT_TRUE(sent[0].flags & SMTO_ABORTIFHUNG);
  EXPECT_GT(sent[0].timeoutMs, 0u);
  EXPECT_LE(sent[0].timeoutMs, 10000u);
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i] == sent[0].window) return (int)i;
  ADD_FAILURE() << "request to an unknown window";
  return -2;
}

TEST_F(CloserTest, TheFirstMatchingWindowThatIsNotExcludedGetsTheOnlyRequest) {
  struct {
    const char* marker;
    std::vector<std::string> titles;
    int closed;
  } cases[] = {
      {"RealPlayer:", {"Notepad", "rEALpLAYER: clip"}, 1},
      {"Winamp", {"1. Song - Winamp", "Winamp 5"}, 0},
      {"(playing)", {"Winamp 5", "Song - (Playing)"}, 1},
      {"Winamp", {"Notepad"}, -1},
      {"Winamp", {}, -1},
      // Exclusions, judged on the lower-cased title; the enumeration goes on past them.
      {"Winamp", {"Intros winamp", "Winamp 5"}, 1},
      {"Winamp", {"HUSHBOX - winamp"}, -1},
      {"Winamp", {"winamp Intros"}, 0},
      {"Winamp", {"winamp intros-x", "winamp"}, 0},
      {"hushbox", {"hushbox"}, -1},
      // Only the first 253 characters of a title take part.
      {"Winamp", {std::string(247, 'x') + "Winamp"}, 0},
      {"Winamp", {std::string(248, 'x') + "Winamp", "late winamp"}, 1},
      {"Winamp", {"winamp" + std::string(247, 'x') + "hushbox"}, 0},
      // An empty marker takes the first titled window that is not excluded.
      {"", {"", "Hushbox", "Calculator", "Notepad"}, 2},
  };
  for (const auto& c : cases) {
    std::string titles;
    for (const auto& t : c.titles) titles += "[" + t.substr(0, 20) + "]";
    EXPECT_EQ(ClosedWindow(c.marker, c.titles), c.closed) << c.marker << " " << titles;
  }
}

TEST_F(CloserTest, AMarkerWithADotAlsoMatchesByItsStemAndEnding) {
  struct {
    const char* marker;
    const char* title;
    bool closed;
  } cases[] = {
      {"Holiday.mpeg", "Holiday - Media Player", true},  // stem "holida", " - Media"
      {"Holiday.mpeg", "holiday.mpg", false},            // the stem alone is not enough
      {"Holiday.mpeg", "holiday.mpeg - Player", true},   // the whole marker
      {"Holiday.mpeg", "HOLIDA.MPEG", true},             // stem and ending
      {"Holiday.mpeg", "holida.jpeg", false},            // the ending is four characters
      {"Holiday.mpeg", "holid - media", false},          // the stem is cut at six, not shorter
      {"Holiday.mpeg", "Holida - mediA", true},          // " - Media" in any case
      {"Holiday.mpeg", "Holida -Media", false},
      {"Holiday.mpeg", "mpeg holida", true},  // in any order
      {"my.song.ogg", "my tune.ogg", true},   // the stem ends at the first dot
      {"my.song.ogg", "song.ogg", false},
      {"ab.c", "ab - Media", true},  // an ending shorter than 4 is the whole marker
      {"a.b", "A - Media", true},
      {".mpeg", "anything mpeg", true},  // no stem: the ending decides
      {".mpeg", "x - Media", true},
      {".mpeg", "x", false},
      {"RealPlayer:", "RealPl - Media", false},  // no dot: the stem is the whole marker
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClosedWindow(c.marker, {c.title}), c.closed ? 0 : -1) << c.marker << " / " << c.title;
}

TEST_F(CloserTest, TheProgramsOwnConsoleWindowNeverGetsTheRequest) {
  for (const OwnConsoleCase& c : OwnConsoleCases()) {
    std::vector<HWND> windows = SetUpOwnConsole(c);
    ClosePlayerWindows(c.marker);
    const auto sent = sim::SentMessages();
    ASSERT_EQ(sent.size(), 1u) << c.what;
    EXPECT_EQ(sent[0].window, windows[c.player]) << c.what;
    EXPECT_TRUE(sim::WindowExists(windows[0])) << c.what;
  }
}

TEST_F(CloserTest, AWindowThatStaysOpenGetsNoSecondRequest) {
  HWND stubborn = sim::AddWindow("Winamp (playing)");
  sim::SetWindowClosesOnRequest(stubborn, false);
  ClosePlayerWindows("Winamp");
  ClosePlayerWindows("(playing)");
  // Each call is judged on its own: the second finds the same window again.
  const auto sent = sim::SentMessages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].window, stubborn);
  EXPECT_EQ(sent[1].window, stubborn);
}

TEST_F(CloserTest, AHungPlayerWindowDoesNotKeepLauncherFromEnding) {
  sim::WriteFileBytes("../orv.cnf", "WinAmpPath=C:\\Winamp\\winamp.exe\r\n");
  HWND hung = sim::AddWindow("Winamp 5");
  HWND playing = sim::AddWindow("Song (playing)");
  sim::SetWindowHung(hung, true);
  sim::SetWindowHung(playing, true);
  uint64_t begin = sim::NowMs();
  EXPECT_EQ(RunProgram(LauncherMain, "song.mp3", OneLineScript, {SkipKey}), 0u);
  const auto sent = sim::SentMessages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].window, hung);
  EXPECT_EQ(sent[1].window, playing);
  // The watch's 500 ms for each window, then at most a few seconds per request.
  EXPECT_LE(sim::NowMs() - begin, 1000u + 2 * 5000u);
}

}  // namespace
