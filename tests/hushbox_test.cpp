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
  EXPECT_EQ(sim::TextAttribute(), 0x1E);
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
