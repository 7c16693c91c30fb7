// launcher's main flow and its choice and start of the outside player.
#include "launcher/launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programkit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using LauncherTest = SimTest;

const char* const BothPlayers =
    "RealPlayerPath=C:\\Real\\realplay.exe\r\n"
    "WinAmpPath=C:\\Winamp\\winamp.exe\r\n";

std::vector<std::string> ClosedTitles(const std::vector<std::pair<HWND, std::string>>& windows) {
  std::vector<std::string> closed;
  for (const sim::Message& m : sim::SentMessages()) {
    EXPECT_EQ(m.message, WM_CLOSE);
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 0);
    for (const auto& [window, title] : windows)
      if (window == m.window) closed.push_back(title);
  }
  return closed;
}

std::string Marker(const PlayerRow* row) {
  return row ? row->titleMarker : "";
}

size_t IndexOfCall(const std::string& name, bool last = false) {
  const auto& calls = sim::Calls();
  size_t found = calls.size();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name != name) continue;
    found = i;
    if (!last) break;
  }
  return found;
}

TEST_F(LauncherTest, EveryRunEndsWithExitCodeZeroShowsTheIntroInYellowOnBlueAndStopsTheSound) {
  const char* tails[] = {"D:\\SOUNDS\\DING.WAV", "song.mp3", "clip.rm", "movie.avi", "", "missing\\file.xyz"};
  for (const char* tail : tails) {
    NewCase();
    sim::WriteFileBytes("../orv.cnf", BothPlayers);
    sim::AddWindow("Winamp 5");
    sim::AddWindow("RealPlayer: clip");
    EXPECT_EQ(RunProgram(LauncherMain, tail, OneLineScript, {SkipKey}), 0u) << tail;
    EXPECT_EQ(sim::CellAt(0, 0).ch, 'i') << tail;
    EXPECT_EQ(sim::CellAt(0, 0).attr, 0x1E) << tail;
    ASSERT_FALSE(sim::Sounds().empty()) << tail;
    EXPECT_TRUE(sim::Sounds().back().null) << tail;
    EXPECT_EQ(sim::Sounds().back().flags, SND_ASYNC) << tail;
    EXPECT_EQ(sim::ReadFileBytes("match.tmp"), " 2 \r\n") << tail;
  }
}

TEST_F(LauncherTest, ATailHoldingDotWavAnywherePlaysItUnchangedAndStartsNothing) {
  const char* tails[] = {"D:\\SOUNDS\\DING.WAV", "C:\\old.wav\\song.mp3", "take.Wav.rm", "\"a b.wav\" "};
  for (const char* tail : tails) {
    NewCase();
    sim::AddWindow("Winamp (playing)");
    sim::AddWindow("RealPlayer: take");
    EXPECT_EQ(RunProgram(LauncherMain, tail, OneLineScript, {SkipKey}), 0u);
    ExpectWavePlayedAndStopped(tail);
    EXPECT_TRUE(sim::Execs().empty()) << tail;
    EXPECT_TRUE(sim::SentMessages().empty()) << tail;
    EXPECT_TRUE(sim::ForegroundRequests().empty()) << tail;
    EXPECT_FALSE(sim::FileExists("../orv.cnf")) << tail;
  }
}

TEST_F(LauncherTest, ClosingPhaseFollowsThePlayerRowWhetherOrNotItsPathIsSet) {
  struct {
    const char* tail;
    bool configured;
    std::vector<std::string> closed;
  } cases[] = {
      {"song.mp3", true, {"Winamp 5", "Song - (Playing)"}},
      {"song.mp3", false, {"Winamp 5", "Song - (Playing)"}},
      {"clip.rm", true, {"RealPlayer: clip"}},
      {"clip.rm", false, {"RealPlayer: clip"}},
      {"movie.avi", true, {}},
      {"", true, {}},
  };
  for (const auto& c : cases) {
    NewCase();
    if (c.configured) sim::WriteFileBytes("../orv.cnf", BothPlayers);
    std::vector<std::pair<HWND, std::string>> windows;
    for (const char* title : {"Song - (Playing)", "Winamp 5", "RealPlayer: clip", "hushbox", "Notepad"})
      windows.push_back({sim::AddWindow(title), title});
    EXPECT_EQ(RunProgram(LauncherMain, c.tail, OneLineScript, {SkipKey}), 0u);
    EXPECT_EQ(ClosedTitles(windows), c.closed) << c.tail << (c.configured ? " configured" : "");
    // The requests come after the intro, and the sound stop after them.
    if (!c.closed.empty()) {
      EXPECT_GT(IndexOfCall("SendMessageTimeoutA"), IndexOfCall("WriteFile", true));
      EXPECT_LT(IndexOfCall("SendMessageTimeoutA", true), IndexOfCall("sndPlaySoundA", true));
    }
  }
}

TEST_F(LauncherTest, PlayerTableChoosesByTheFirstMatchingRowAndBuildsItsCommandLine) {
  struct {
    const char* tail;
    const char* commandLine;
    UINT show;
    const char* marker;
  } cases[] = {
      {"Song.MP3", "C:\\Winamp\\winamp.exe \"Song.MP3\"", SW_MINIMIZE, "Winamp"},
      {"\"D:\\My Music\\a.mp3\"", "C:\\Winamp\\winamp.exe \"\"D:\\My Music\\a.mp3\"\"", SW_MINIMIZE,
       "Winamp"},
      {"Live.RA", "C:\\Real\\realplay.exe Live.RA", SW_MINIMIZE, "RealPlayer:"},
      {"stream.ram", "C:\\Real\\realplay.exe stream.ram", SW_MINIMIZE, "RealPlayer:"},
      {"film.rmvb", "C:\\Real\\realplay.exe film.rmvb", SW_MINIMIZE, "RealPlayer:"},
      {"intro.swf", "C:\\Real\\realplay.exe intro.swf", SW_MINIMIZE, "RealPlayer:"},
      {"D:\\my.radio\\x.mp3", "C:\\Real\\realplay.exe D:\\my.radio\\x.mp3", SW_MINIMIZE, "RealPlayer:"},
      {"mix.rm.mp3", "C:\\Real\\realplay.exe mix.rm.mp3", SW_MINIMIZE, "RealPlayer:"},
      {"clip.rm.avi", "C:\\Real\\realplay.exe clip.rm.avi", SW_SHOWDEFAULT, "RealPlayer:"},
      {"a.mp3.AVI", "C:\\Winamp\\winamp.exe \"a.mp3.AVI\"", SW_SHOWDEFAULT, "Winamp"},
      {"Movie.avi", "mplayer /play /close Movie.avi", SW_SHOWDEFAULT, ""},
      {"tune.mid", "mplayer /play /close tune.mid", SW_MINIMIZE, ""},
      {"", "mplayer /play /close ", SW_MINIMIZE, ""},
  };
  for (const auto& c : cases) {
    NewCase();
    sim::WriteFileBytes("../orv.cnf", BothPlayers);
    sim::AddWindow("Winamp RealPlayer: window");
    sim::SetCommandLine(std::string("launcher.exe ") + c.tail);
    StartUp();
    EXPECT_EQ(Marker(LaunchPlayer()), c.marker) << c.tail;
    const auto execs = sim::Execs();
    ASSERT_EQ(execs.size(), 1u) << c.tail;
    EXPECT_EQ(execs[0].commandLine, c.commandLine) << c.tail;
    EXPECT_EQ(execs[0].show, c.show) << c.tail;
  }
}

TEST_F(LauncherTest, ThePlayerStartsWithoutTheCurrentFolderInItsSearchAndWithTheEnvironmentAsItWas) {
  const std::vector<std::string> environment = {"PATH=C:\\Windows", "NoDefaultCurrentDirectoryInExePathX=1",
                                                "Path2=D:\\"};
  for (const char* tail : {"tune.mid", "song.mp3", "clip.rm", ""}) {
    NewCase();
    sim::WriteFileBytes("../orv.cnf", BothPlayers);
    sim::AddWindow("Winamp RealPlayer: window");
    sim::SetEnvironment(environment);
    sim::SetCommandLine(std::string("launcher.exe ") + tail);
    StartUp();
    LaunchPlayer();
    const auto execs = sim::Execs();
    ASSERT_EQ(execs.size(), 1u) << tail;
    EXPECT_FALSE(execs[0].currentFolderSearched) << tail;
    EXPECT_EQ(execs[0].environment, environment) << tail;
    // Started as WinExec starts a program: waited for until it takes input, its handles closed.
    EXPECT_EQ(ArgsOf("WaitForInputIdle"), std::vector<std::string>{"process|30000"}) << tail;
    EXPECT_EQ(sim::OpenProcessHandles(), 0) << tail;
    EXPECT_EQ(sim::EnvironmentBlocksHeld(), 0) << tail;
    EXPECT_EQ(ArgsOf("CreateProcessA").at(0).substr(0, 7), "(null)|") << "no application name: " << tail;
  }
}

TEST_F(LauncherTest, AConfiguredPathWithBlanksIsQuotedOnlyWhenItNamesAnExistingFileAsAWhole) {
  struct {
    const char* setting;
    const char* tail;
    const char* commandLine;
  } cases[] = {
      {"WinAmpPath=..\\My Tools\\amp.exe", "a.mp3", "\"..\\My Tools\\amp.exe\" \"a.mp3\""},
      {"RealPlayerPath=..\\My Tools\\amp.exe", "a.rm", "\"..\\My Tools\\amp.exe\" a.rm"},
      {"WinAmpPath=..\\My Tools\\none.exe", "a.mp3", "..\\My Tools\\none.exe \"a.mp3\""},
      {"WinAmpPath=\"..\\My Tools\\amp.exe\"", "a.mp3", "\"..\\My Tools\\amp.exe\" \"a.mp3\""},
      {"WinAmpPath=..\\My Tools\\amp.exe /minimized", "a.mp3", "..\\My Tools\\amp.exe /minimized \"a.mp3\""},
      {"WinAmpPath=..\\My Tools", "a.mp3", "..\\My Tools \"a.mp3\""},
      {"WinAmpPath=..\\Tools\\amp.exe", "a.mp3", "..\\Tools\\amp.exe \"a.mp3\""},
  };
  for (const auto& c : cases) {
    NewCase();
    sim::WriteFileBytes("../My Tools/amp.exe", "MZ");
    sim::WriteFileBytes("../Tools/amp.exe", "MZ");
    sim::WriteFileBytes("../orv.cnf", std::string(c.setting) + "\r\n");
    sim::SetCommandLine(std::string("launcher.exe ") + c.tail);
    StartUp();
    LaunchPlayer();
    ASSERT_EQ(sim::Execs().size(), 1u) << c.setting;
    EXPECT_EQ(sim::Execs()[0].commandLine, c.commandLine) << c.setting;
  }
}

TEST_F(LauncherTest, RowWithoutAPathStartsTheDefaultCommandAndKeepsItsMarker) {
  struct {
    const char* settings;  // nullptr: no settings file
    const char* tail;
    const char* marker;
  } cases[] = {
      {nullptr, "a.mp3", "Winamp"},
      {nullptr, "a.rm", "RealPlayer:"},
      {"", "a.mp3", "Winamp"},
      {"WinAmpPath=\r\nRealPlayerPath=\r\n", "a.mp3", "Winamp"},
      {"WinAmpPath=C:\\w.exe\r\n", "a.ra", "RealPlayer:"},
      {"RealPlayerPath=C:\\r.exe\r\n", "a.mp3", "Winamp"},
  };
  for (const auto& c : cases) {
    NewCase();
    if (c.settings) sim::WriteFileBytes("../orv.cnf", c.settings);
    sim::SetCommandLine(std::string("launcher.exe ") + c.tail);
    StartUp();
    EXPECT_EQ(Marker(LaunchPlayer()), c.marker) << c.tail;
    ASSERT_EQ(sim::Execs().size(), 1u);
    EXPECT_EQ(sim::Execs()[0].commandLine, std::string("mplayer /play /close ") + c.tail);
    EXPECT_TRUE(sim::Sleeps().empty()) << "no watch for the default command";
    EXPECT_EQ(sim::ReadFileBytes("../orv.cnf"), c.settings ? c.settings : "") << "created empty when missing";
  }
}

TEST_F(LauncherTest, DefaultRowMakesNoSettingsLookup) {
  for (const char* tail : {"movie.avi", "tune.mid", ""}) {
    NewCase();
    sim::SetCommandLine(std::string("launcher.exe ") + tail);
    StartUp();
    LaunchPlayer();
    EXPECT_FALSE(sim::FileExists("../orv.cnf")) << tail;
    EXPECT_EQ(sim::CountCalls("CreateFileA"), 1) << "only the console input: " << tail;
  }
}

TEST_F(LauncherTest, WatchIsLeftOutOnlyWhenTheProgramPartHoldsLowerCaseMplayer) {
  struct {
    const char* path;
    bool watched;
  } cases[] = {
      {"C:\\Winamp\\winamp.exe", true},   {"C:\\tools\\mplayer2.exe", false},
      {"C:\\mplayer\\winamp.exe", false}, {"C:\\tools\\MPlayer.exe", true},
      {"C:\\tools\\mPlayer.exe", true},
  };
  for (const auto& c : cases) {
    NewCase();
    sim::WriteFileBytes("../orv.cnf", std::string("WinAmpPath=") + c.path + "\r\n");
    sim::SetCommandLine("launcher.exe a.mp3");
    StartUp();
    uint64_t begin = sim::NowMs();
    LaunchPlayer();
    // No window ever shows up, so a watch runs to its time limit.
    EXPECT_EQ(sim::NowMs() - begin, c.watched ? 21000u : 0u) << c.path;
    EXPECT_EQ(sim::Execs().at(0).commandLine, std::string(c.path) + " \"a.mp3\"");
  }
}

TEST_F(LauncherTest, ConsoleComesToTheFrontAfterTheStartAndTheWatch) {
  struct {
    const char* tail;
    uint64_t focusAtMs;  // the window shows up 2.5 s after the start
  } cases[] = {
      {"a.mp3", 3500},  // found by the scan at 3 s, then its 500 ms
      {"a.avi", 0},     // the default command is not watched
  };
  for (const auto& c : cases) {
    NewCase();
    sim::WriteFileBytes("../orv.cnf", BothPlayers);
    HWND console = sim::AddWindow("launcher");  // the console's own title
    sim::OnStart([](const sim::Exec&) { sim::At(sim::NowMs() + 2500, [] { sim::AddWindow("Winamp 5"); }); });
    sim::SetCommandLine(std::string("launcher.exe ") + c.tail);
    StartUp();
    LaunchPlayer();
    ASSERT_EQ(sim::ForegroundRequests(), std::vector<HWND>{console}) << c.tail;
    size_t focus = IndexOfCall("SetForegroundWindow");
    EXPECT_GT(focus, IndexOfCall("CreateProcessA")) << c.tail;
    EXPECT_EQ(sim::Calls()[focus].timeMs, c.focusAtMs) << c.tail;
  }
}

TEST_F(LauncherTest, ThePauseAheadOfTheIntroIsNoneSinceTheCalibrationIsNotReadYet) {
  struct {
    const char* tail;
    std::vector<int32_t> loops;
  } cases[] = {
      {"movie.avi", {0, 25, 500000}},  // then a piece of 5 at pace 1 and the pause after the line
      {"ding.wav", {25, 500000}},
  };
  for (const auto& c : cases) {
    NewCase();
    sim::WriteFileBytes("match.tmp", "1\r\n4\r\nintro\r\n");
    sim::PushKey('x', 0x2D);  // taken by the poll after the piece
    sim::PushKey('y', 0x15);  // ends the closing key wait
    sim::SetCommandLine(std::string("launcher.exe ") + c.tail);
    StartUp();
    EXPECT_EQ(LauncherMain(), 0);
    EXPECT_EQ(sim::BusyLoops(), c.loops) << c.tail;
  }
}

}  // namespace
