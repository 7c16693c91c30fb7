// Names outside the ANSI code page, on a Windows that ignores the programs' UTF-8 manifest: the
// process's code page is 1252, and every name reaches the calls as written all the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hushbox/hushbox.h"
#include "launcher/launcher.h"
#include "mplayer/mplayer.h"
#include "programkit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

class NamesTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    Without();
  }
  // A fresh case on a Windows without the manifest: ANSI 1252, the console's page 437.
  static void Without() {
    NewCase();
    sim::SetCodePages(1252, 1252, 437);
  }
};

// The names table: each name becomes a .wav, a .mid and an .mp3 file.
const struct {
  const char* what;
  std::string stem;
} Names[] = {
    {"a Cyrillic folder and file", "Музыка\\Звук"},
    {"a Japanese file", "音楽"},
    {"an emoji file", "🎵"},
    {"a mix with a blank, a Western accent and a full path", "D:\\Café 音楽\\Звук 🎵"},
};

const char* const Winamp = "WinAmpPath=C:\\Winamp\\winamp.exe\r\n";

TEST_F(NamesTest, EveryNameReachesTheWaveCallMciAndThePlayersCommandLinesAsWritten) {
  for (const auto& name : Names) {
    const std::string wave = name.stem + ".wav", midi = name.stem + ".mid", mp3 = name.stem + ".mp3";
    for (int32_t (*program)() : {LauncherMain, MciPlayerMain}) {
      Without();
      EXPECT_EQ(RunProgram(program, wave, OneLineScript, {SkipKey}), 0u) << name.what;
      ExpectWavePlayedAndStopped(wave);
    }

    Without();
    EXPECT_EQ(RunProgram(MciPlayerMain, midi, OneLineScript, {SkipKey}), 0u) << name.what;
    ASSERT_FALSE(sim::MciCommands().empty()) << name.what;
    EXPECT_EQ(sim::MciCommands()[0], "open \"" + midi + "\"") << name.what;

    Without();
    EXPECT_EQ(RunProgram(LauncherMain, midi, OneLineScript, {SkipKey}), 0u) << name.what;
    ASSERT_EQ(sim::Execs().size(), 1u) << name.what;
    EXPECT_EQ(sim::Execs()[0].commandLine, "mplayer /play /close " + midi);

    Without();
    EXPECT_EQ(RunProgram(MediaPlayerMain, "/play /close " + midi, OneLineScript, {}), 0u) << name.what;
    ASSERT_FALSE(sim::MciCommands().empty()) << name.what;
    EXPECT_EQ(sim::MciCommands()[0], "open \"" + midi + "\"") << name.what;

    Without();
    sim::WriteFileBytes("../orv.cnf", Winamp);
    EXPECT_EQ(RunProgram(LauncherMain, mp3, OneLineScript, {SkipKey}), 0u) << name.what;
    ASSERT_EQ(sim::Execs().size(), 1u) << name.what;
    EXPECT_EQ(sim::Execs()[0].commandLine, "C:\\Winamp\\winamp.exe \"" + mp3 + "\"");
  }
}

// A working folder outside the code page plays its own names, and one whose full path reaches the
// limit through that folder goes to MCI as its short form.
TEST_F(NamesTest, ACyrillicWorkingFolderPlaysItsNamesAndShortensTheLongOnes) {
  const std::string folder = "C:\\Музыка";
  const std::string relative = std::string(245, 'r') + "\\tune.mid";
  const struct {
    std::string tail, opened;
  } cases[] = {
      {"tune.mid", "tune.mid"},
      {relative, "C:\\МУЗЫКА~1\\RRRRRR~1\\TUNE.MID"},
  };
  for (const auto& c : cases) {
    Without();
    sim::SetCurrentFolder(folder);
    sim::SetShortName(folder + "\\" + relative, "C:\\МУЗЫКА~1\\RRRRRR~1\\TUNE.MID");
    EXPECT_EQ(RunProgram(MciPlayerMain, c.tail, OneLineScript, {SkipKey}), 0u);
    ASSERT_FALSE(sim::MciCommands().empty());
    EXPECT_EQ(sim::MciCommands()[0], "open \"" + c.opened + "\"");
  }
}

// The player's path is quoted because it names a file with a blank, which only a test of the
// file under its real name can tell.
TEST_F(NamesTest, ASettingsFileInCodePage1252InUtf8AndWithAMarkGivesTheSamePlayer) {
  const std::string path = "C:\\Programme\\Música Player\\winamp.exe";
  const std::string ansi = "C:\\Programme\\M\xFAsica Player\\winamp.exe";
  for (const std::string& file : {"WinAmpPath=" + ansi + "\r\n", "WinAmpPath=" + path + "\r\n",
                                  "\xEF\xBB\xBFWinAmpPath=" + path + "\r\n"}) {
    Without();
    sim::WriteFileBytes(path, "MZ");
    sim::WriteFileBytes("../orv.cnf", file);
    EXPECT_EQ(RunProgram(LauncherMain, "Song.mp3", OneLineScript, {SkipKey}), 0u) << file;
    ASSERT_EQ(sim::Execs().size(), 1u) << file;
    EXPECT_EQ(sim::Execs()[0].commandLine, "\"" + path + "\" \"Song.mp3\"") << file;
  }
}

}  // namespace
