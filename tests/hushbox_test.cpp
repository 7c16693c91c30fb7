// hushbox: its MCI strings, its wave branch, and what it leaves alone.
#include "hushbox/hushbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programkit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using HushboxTest = SimTest;

std::vector<std::string> MciCalls() {
  std::vector<std::string> args;
  for (const sim::Call& call : sim::Calls())
    if (call.name == "mciSendStringA") args.push_back(call.args);
  return args;
}

TEST_F(HushboxTest, OtherFilesPlayThroughMciUnderTheQuotedTailExactlyAsGiven) {
  struct {
    const char* tail;
    const char* target;
  } cases[] = {
      {"song.mp3", "\"song.mp3\""},
      {"C:\\Clips\\Holiday Movie.AVI", "\"C:\\Clips\\Holiday Movie.AVI\""},
      {"\"D:\\a b.mid\"", "\"\"D:\\a b.mid\"\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    NewCase();
    EXPECT_EQ(RunProgram(MciPlayerMain, c.tail, OneLineScript, {SkipKey}), 0u) << c.tail;
    const std::string target = c.target;
    EXPECT_EQ(MciCalls(), (std::vector<std::string>{"open " + target + "|(null)|0|(null)",
                                                    "play " + target + "|(null)|0|(null)",
                                                    "close " + target + "|(null)|0|(null)"}))
        << c.tail;
    ASSERT_EQ(sim::Sounds().size(), 1u) << c.tail;
    EXPECT_TRUE(sim::Sounds()[0].null);
    EXPECT_EQ(sim::Sounds()[0].flags, SND_ASYNC);
  }
}

TEST_F(HushboxTest, NamesThatMciWouldMisreadOpenAsTheirFileAndTheStringsNameTheDeviceSoToo) {
  const std::string path = "D:\\" + std::string(250, 'm') + "\\long tune.mid";
  const std::string shortPath = "D:\\MMMMMM~1\\LONGTU~1.MID";
  struct {
    const char* what;
    std::string tail;
    std::vector<std::string> commands;
  } cases[] = {
      {"a '!' in the folder and the name",
       "D:\\Wham!\\Yeah!.mid",
       {"MCI_OPEN D:\\Wham!\\Yeah!.mid|media", "play media", "close media"}},
      {"a trailing blank", "song.mid ", {"open \"song.mid\"", "play \"song.mid\"", "close \"song.mid\""}},
      {"trailing dots and blanks",
       "song.mid. .",
       {"open \"song.mid\"", "play \"song.mid\"", "close \"song.mid\""}},
      {"a '!' and a trailing blank", "bang!.mid ", {"MCI_OPEN bang!.mid|media", "play media", "close media"}},
      {"a full path of 260 characters or more",
       path,
       {"open \"" + shortPath + "\"", "play \"" + shortPath + "\"", "close \"" + shortPath + "\""}},
  };
  for (const auto& c : cases) {
    NewCase();
    sim::SetShortName(path, shortPath);
    std::vector<std::string> reached;
    sim::OnMci([&reached](const std::string& command, HWND, std::string&) -> MCIERROR {
      reached.push_back(command);
      return 0;
    });
    EXPECT_EQ(RunProgram(MciPlayerMain, c.tail, OneLineScript, {SkipKey}), 0u) << c.what;
    EXPECT_EQ(sim::MciCommands(), c.commands) << c.what;
    // MCI refuses none of them: each reaches the device.
    EXPECT_EQ(reached, c.commands) << c.what;
  }
}

TEST_F(HushboxTest, AWaveFileOnAPathOf260CharactersOrMorePlaysUnderItsShortNameWhereThereIsOne) {
  const std::string path = "C:\\" + std::string(250, 'w') + "\\ding.wav";
  const std::string shortPath = "C:\\WWWWWW~1\\DING.WAV";
  for (bool shortName : {true, false}) {
    NewCase();
    if (shortName) sim::SetShortName(path, shortPath);
    EXPECT_EQ(RunProgram(MciPlayerMain, path, OneLineScript, {SkipKey}), 0u) << shortName;
    ASSERT_EQ(sim::Sounds().size(), 2u) << shortName;
    // Without a short name the long one goes on, as before, and the call refuses it.
    EXPECT_EQ(sim::Sounds()[0].name, shortName ? shortPath : path);
  }
}

TEST_F(HushboxTest, ATailHoldingDotWavAnywherePlaysAsWaveAndTheCloseIsStillSent) {
  for (const char* tail : {"D:\\SOUNDS\\DING.WAV", "clip.wav.mp3", "C:\\x.Wav\\y.avi"}) {
    NewCase();
    EXPECT_EQ(RunProgram(MciPlayerMain, tail, OneLineScript, {SkipKey}), 0u) << tail;
    EXPECT_EQ(sim::MciCommands(), std::vector<std::string>{"close \"" + std::string(tail) + "\""}) << tail;
    ExpectWavePlayedAndStopped(tail);
    EXPECT_TRUE(sim::ForegroundRequests().empty()) << tail;
  }
}

TEST_F(HushboxTest, TheConsoleComesToTheFrontAfterThePlayAndTheCloseFollowsTheIntro) {
  HWND console = sim::AddWindow("launcher");  // the console's own title
  EXPECT_EQ(RunProgram(MciPlayerMain, "song.mp3", OneLineScript, {SkipKey}), 0u);
  EXPECT_EQ(sim::ForegroundRequests(), std::vector<HWND>{console});
  std::vector<std::string> order;
  for (const sim::Call& call : sim::Calls()) {
    if (call.name == "mciSendStringA") order.push_back(call.args.substr(0, call.args.find(' ')));
    bool repeated = !order.empty() && order.back() == call.name;
    if (call.name == "SetForegroundWindow" || (call.name == "WriteFile" && !repeated))
      order.push_back(call.name);
  }
  // WriteFile: the intro writing the cursor row back into its script, in one or more writes.
  EXPECT_EQ(order, (std::vector<std::string>{"open", "play", "SetForegroundWindow", "WriteFile", "close"}));
  EXPECT_EQ(sim::CellAt(0, 0).attr, 0x1E);
}

TEST_F(HushboxTest, StartsNothingReadsNoSettingsAndClosesNoWindow) {
  const std::string settings =
      "WinAmpPath=C:\\Winamp\\winamp.exe\r\nRealPlayerPath=C:\\Real\\realplay.exe\r\n";
  for (const char* tail : {"song.mp3", "clip.rm", "movie.avi", "ding.wav"}) {
    NewCase();
    sim::WriteFileBytes("../orv.cnf", settings);
    for (const char* title : {"Winamp 5", "RealPlayer: clip", "Song (playing)"}) sim::AddWindow(title);
    EXPECT_EQ(RunProgram(MciPlayerMain, tail, OneLineScript, {SkipKey}), 0u) << tail;
    EXPECT_TRUE(sim::Execs().empty()) << tail;
    EXPECT_TRUE(sim::SentMessages().empty()) << tail;
    EXPECT_TRUE(sim::Sleeps().empty()) << tail;
    for (const std::string& opened : ArgsOf("CreateFileA"))
      EXPECT_EQ(opened.find("orv.cnf"), std::string::npos) << tail;
    EXPECT_EQ(sim::ReadFileBytes("../orv.cnf"), settings);
  }
}

}  // namespace
