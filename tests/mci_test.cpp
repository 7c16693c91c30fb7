// The names that MCI and the wave-sound call are given: trimmed, and long full paths as their
// short form, with launcher's wave call and its tail to outside players beside them.
#include "shared/mci.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "mplayer/mplayer.h"
#include "programkit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using MediaNameTest = SimTest;

std::string Str(const Text& text) {
  return std::string(text.Bytes(), text.Size());
}

// The paths that GetShortPathNameW was asked about: for the size first, then for the name.
std::vector<std::string> ShortNameQuestions() {
  std::vector<std::string> paths;
  for (const std::string& args : ArgsOf("GetShortPathNameW"))
    paths.push_back(args.substr(0, args.rfind('|')));
  return paths;
}

const std::string LongFolder = "D:\\" + std::string(250, 'x');
const std::string LongPath = LongFolder + "\\tune.mid";

TEST_F(MediaNameTest, ANameWhoseFullPathIsLongBecomesItsShortFormAndEveryOtherNameStaysAsItIs) {
  const std::string share = "\\\\server\\music\\" + std::string(250, 's') + "\\tune.mid";
  const std::string justBelow = "D:\\" + std::string(MAX_PATH - 4, 'b');  // 259 characters
  const std::string exactly = "D:\\" + std::string(MAX_PATH - 3, 'e');    // 260 characters
  // Below the limit as written, beyond it from the current folder C:\Work.
  const std::string relative = std::string(245, 'r') + "\\tune.mid";
  struct {
    const char* what;
    std::string name;
    std::string fullPath;   // the short form is set for it; empty: the name itself
    std::string shortForm;  // empty: none set
    std::string mci;
    std::vector<std::string> asked;  // GetShortPathNameW's question
  } cases[] = {
      {"a drive's path",
       LongPath,
       "",
       "D:\\XXXXXX~1\\TUNE.MID",
       "D:\\XXXXXX~1\\TUNE.MID",
       {"\\\\?\\" + LongPath}},
      {"a share's path",
       share,
       "",
       "\\\\server\\music\\SSSSSS~1\\TUNE.MID",
       "\\\\server\\music\\SSSSSS~1\\TUNE.MID",
       {"\\\\?\\UNC\\" + share.substr(2)}},
      {"a volume without short names", LongPath, "", "", LongPath, {"\\\\?\\" + LongPath}},
      {"a short form still too long",
       LongPath,
       "",
       "D:\\" + std::string(260, 'y'),
       LongPath,
       {"\\\\?\\" + LongPath}},
      {"a short form of exactly 260 characters",
       LongPath,
       "",
       "D:\\" + std::string(257, 'y'),
       LongPath,
       {"\\\\?\\" + LongPath}},
      {"a full path of exactly 260 characters", exactly, "", "D:\\E~1", "D:\\E~1", {"\\\\?\\" + exactly}},
      {"below the limit", justBelow, "", "D:\\B~1", justBelow, {}},
      {"a long path through \"..\"",
       LongFolder + "\\sub\\..\\.\\tune.mid",
       LongPath,
       "D:\\XXXXXX~1\\TUNE.MID",
       "D:\\XXXXXX~1\\TUNE.MID",
       {"\\\\?\\" + LongPath}},
      {"a relative name whose full path is long",
       relative,
       "C:\\Work\\" + relative,
       "C:\\Work\\R~1\\TUNE.MID",
       "C:\\Work\\R~1\\TUNE.MID",
       {"\\\\?\\C:\\Work\\" + relative}},
      {"a short name", "tune.mid", "", "", "tune.mid", {}},
  };
  for (const auto& c : cases) {
    NewCase();
    if (!c.shortForm.empty()) sim::SetShortName(c.fullPath.empty() ? c.name : c.fullPath, c.shortForm);
    EXPECT_EQ(Str(WaveName(Text(c.name.c_str()))), c.mci) << c.what;
    const std::vector<std::string> asked =
        c.asked.empty() ? c.asked : std::vector<std::string>{c.asked[0], c.asked[0]};
    EXPECT_EQ(ShortNameQuestions(), asked) << c.what;
    EXPECT_EQ(Str(MciName(Text((c.name + " .").c_str()))), c.mci) << c.what;
  }
}

// The short-name table takes and gives UTF-8; the program's code page, 1252 here, plays no part.
TEST_F(MediaNameTest, AShortFormOutsideTheCodePageComesBackAsItsOwnLetters) {
  const std::string folder = "\\" + std::string(250, 'm') + "\\tune.mid";
  sim::SetShortName("D:\\Музыка" + folder, "D:\\МУЗЫКА\\MMMMMM~1\\TUNE.MID");
  EXPECT_EQ(Str(WaveName(Text(("D:\\Музыка" + folder).c_str()))), "D:\\МУЗЫКА\\MMMMMM~1\\TUNE.MID");
}

// The prefix that lifts the limit also keeps the file system from dropping a name's trailing
// blanks and dots, as it does for every other name: they must not reach the short-name call.
TEST_F(MediaNameTest, ALongWavePathWithATrailingBlankBecomesItsShortForm) {
  const std::string wave = "C:\\" + std::string(250, 'w') + "\\ding.wav";
  sim::SetShortName(wave, "C:\\WWWWWW~1\\DING.WAV");
  EXPECT_EQ(Str(WaveName(Text((wave + " ").c_str()))), "C:\\WWWWWW~1\\DING.WAV");
  EXPECT_EQ(ShortNameQuestions(), (std::vector<std::string>{"\\\\?\\" + wave, "\\\\?\\" + wave}));
}

TEST_F(MediaNameTest, AShortNameThatCannotBeHadLeavesTheNameAsItWasGiven) {
  const std::string given = LongPath + " ";
  for (const char* failing :
       {"MultiByteToWideChar", "GetFullPathNameW", "GetShortPathNameW", "WideCharToMultiByte"}) {
    NewCase();
    sim::SetShortName(LongPath, "D:\\XXXXXX~1\\TUNE.MID");
    sim::InjectFault({.call = failing});
    EXPECT_EQ(Str(WaveName(Text(LongPath.c_str()))), LongPath) << failing;
  }
  // Memory that runs out at any step gives the short form or the name exactly as given.
  for (long nth = 1; nth <= 8; ++nth) {
    NewCase();
    sim::SetShortName(LongPath, "D:\\XXXXXX~1\\TUNE.MID");
    Text name(given.c_str());
    sim::InjectFault({.call = "HeapAlloc", .nth = nth});
    const std::string got = Str(WaveName(name));
    sim::ClearFaults();
    EXPECT_TRUE(got == given || got == "D:\\XXXXXX~1\\TUNE.MID") << nth << ": " << got;
  }
}

TEST_F(MediaNameTest, ACommandThatFailsGivesNoAnswer) {
  sim::OnMci([](const std::string&, HWND, std::string& answer) -> MCIERROR {
    answer = "playing";
    return MCIERR_FILE_NOT_FOUND;
  });
  Text answer("before");
  EXPECT_EQ(SendMci("status ", Text("media"), " mode", nullptr, &answer), MCIERR_FILE_NOT_FOUND);
  EXPECT_TRUE(answer.Empty()) << Str(answer);
}

// A name or command line that cannot be had in UTF-16 is not sent at all: a null name would stop
// the wave sound, a null command line start nothing.
TEST_F(MediaNameTest, WhenMemoryRunsOutNoCallGetsANameHalfMadeOrMissing) {
  const std::string wave = "D:\\" + std::string(120, 'w') + "\\ding.wav";
  const std::string midi = "D:\\" + std::string(120, 'm') + "\\tune.mid";
  for (long nth = 1; nth <= 12; ++nth) {
    NewCase();
    sim::InjectFault({.call = "HeapAlloc", .nth = nth});
    RunProgram(LauncherMain, wave, OneLineScript, {SkipKey});
    int stops = 0;
    for (const sim::Sound& sound : sim::Sounds()) {
      stops += sound.null;
      if (!sound.null) {
        EXPECT_EQ(sound.name, wave) << nth;
      }
    }
    EXPECT_EQ(stops, 1) << nth;

    NewCase();
    sim::InjectFault({.call = "HeapAlloc", .nth = nth});
    RunProgram(LauncherMain, midi, OneLineScript, {SkipKey});
    for (const std::string& args : ArgsOf("CreateProcessW"))
      EXPECT_EQ(args, "(null)|mplayer /play /close " + midi + "|0|400|block|(null)|6") << nth;
  }
  for (long nth = 1; nth <= 40; ++nth) {
    NewCase();
    sim::InjectFault({.call = "HeapAlloc", .nth = nth});
    RunProgram(MediaPlayerMain, "/play /close " + midi + "!", OneLineScript, {});
    for (const std::string& args : ArgsOf("mciSendCommandW"))
      EXPECT_EQ(args, "0|803|600|" + midi + "!|media") << nth;
  }
}

TEST_F(MediaNameTest, MciNamesTheDeviceByTheQuotedNameOrByTheAliasOfANameWithAnExclamationMark) {
  EXPECT_EQ(Str(MciTarget("D:\\a b.mid")), "\"D:\\a b.mid\"");
  EXPECT_EQ(Str(MciTarget("")), "\"\"");
  EXPECT_EQ(Str(MciTarget("D:\\Wham!\\Yeah!.mid")), "media");
  EXPECT_EQ(OpenMci("D:\\Wham!\\Yeah!.mid"), 0u);
  EXPECT_EQ(OpenMci("D:\\tune.mid"), 0u);
  EXPECT_EQ(sim::MciCommands(),
            (std::vector<std::string>{"MCI_OPEN D:\\Wham!\\Yeah!.mid|media", "open \"D:\\tune.mid\""}));
}

TEST_F(MediaNameTest, LauncherPlaysALongWavePathUnderItsShortNameAndHandsOtherTailsOnByteForByte) {
  const std::string wave = "C:\\" + std::string(250, 'w') + "\\ding.wav";
  sim::SetShortName(wave, "C:\\WWWWWW~1\\DING.WAV");
  EXPECT_EQ(RunProgram(LauncherMain, wave, OneLineScript, {SkipKey}), 0u);
  ASSERT_EQ(sim::Sounds().size(), 2u);
  EXPECT_EQ(sim::Sounds()[0].name, "C:\\WWWWWW~1\\DING.WAV");

  for (const std::string& tail : {std::string("song.mid. "), LongPath, std::string("D:\\Wham!\\Yeah!.mid")}) {
    NewCase();
    sim::SetShortName(LongPath, "D:\\XXXXXX~1\\TUNE.MID");
    EXPECT_EQ(RunProgram(LauncherMain, tail, OneLineScript, {SkipKey}), 0u) << tail;
    ASSERT_EQ(sim::Execs().size(), 1u) << tail;
    const std::string line = sim::Execs()[0].commandLine;
    EXPECT_EQ(line.substr(line.size() - tail.size() - 1), " " + tail) << tail;
    EXPECT_EQ(sim::CountCalls("GetShortPathNameW"), 0) << tail;
  }
}

}  // namespace
