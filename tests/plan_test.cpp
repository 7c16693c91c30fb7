// introkit plan: what a run of launcher or hushbox would do, asked of their own code, with
// nothing started and no file changed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hushbox/hushbox.h"
#include "introkit/kit.h"
#include "launcher/launcher.h"
#include "programkit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

struct Planned {
  int32_t code;
  std::string out, message;
};

// introkit started for the command line "introkit.exe plan " + rest, as cmd passes it on.
Planned Plan(const std::string& rest) {
  sim::SetCommandLine("introkit.exe plan " + rest);
  std::string program = rest.substr(0, rest.find_first_of(" \t"));
  const char* arguments[] = {"introkit.exe", "plan", program.c_str()};
  Text out, message;
  int32_t code = RunKit(program.empty() ? 2 : 3, arguments, out, message);
  return {code, S(out), S(message)};
}

// The printed text with its broken lines joined again, so that a phrase is found across a break.
std::string Unwrapped(const std::string& text) {
  std::string joined;
  for (const std::string& line : LinesOf(T(text))) {
    if (line.rfind("  ", 0) == 0 && !joined.empty()) {
      joined.back() = ' ';
      joined += line.substr(2) + "\n";
    } else {
      joined += line + "\n";
    }
  }
  return joined;
}

const char* const Companion = "C:/orv/mplayer.exe";
const char* const WinampPath = "WinAmpPath=C:\\Program Files\\Winamp\\winamp.exe";

class PlanTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim::SetBusyIterationNs(1);
    // introkit beside launcher.exe; the programs' manifest and a Western console.
    sim::SetModuleName("C:\\orv\\introkit.exe");
    sim::SetCodePages(CP_UTF8, 1252, 437);
    sim::WriteFileBytes("match.tmp", OneLineScript);
  }

  // Each line fits a console row of 80 cells, one short of the last.
  static void ExpectFits(const Planned& planned, const std::string& what) {
    for (const std::string& line : LinesOf(T(planned.out)))
      EXPECT_LE(CellCount(T(line), Utf8Encoding), KitColumns) << what << "\n" << line;
  }

  void ExpectSays(const Planned& planned, const std::vector<std::string>& phrases, const std::string& what) {
    std::string said = Unwrapped(planned.out);
    for (const std::string& phrase : phrases)
      EXPECT_NE(said.find(phrase), std::string::npos) << what << ": " << phrase << "\n" << said;
    ExpectFits(planned, what);
  }
};

struct PlanCase {
  const char* what;
  std::string rest;  // after "introkit.exe plan "
  std::vector<std::string> files;
  std::string settings;  // "..\orv.cnf", none when empty
  int32_t code;
  std::vector<std::string> says;
};

TEST_F(PlanTest, LauncherPlanSaysWhatARunWouldDoAndWhetherItPlays) {
  const PlanCase cases[] = {
      {"a missing file",
       "launcher nosuch.mid",
       {Companion},
       "",
       KitRefused,
       {"Media file: \"nosuch.mid\" does not exist.", "The run would play nothing: no such file.\n"}},
      {"the companion beside launcher.exe",
       "launcher clip.mid",
       {Companion, "clip.mid"},
       "",
       KitDone,
       {"Player: the companion, as the tail holds none of \".ra\", \".rm\", \".swf\", \".mp3\".",
        "Companion: found beside launcher.exe, \"C:\\orv\\mplayer.exe\".",
        "Command line: mplayer /play /close clip.mid\n", "shown minimized (6)",
        "The run would play the media."}},
      {"no companion",
       "launcher clip.mid",
       {"clip.mid"},
       "",
       KitRefused,
       {"Companion: \"mplayer.exe\" is missing beside launcher.exe, in \"C:\\orv\"",
        "The run would play nothing: the companion is missing.\n"}},
      {"a quoted name with a blank, which the companion takes out of its quotes",
       "launcher \"my clip.avi\"",
       {Companion, "my clip.avi"},
       "",
       KitDone,
       {"Media file: \"my clip.avi\" exists.", "Command line: mplayer /play /close \"my clip.avi\"\n",
        "as the program's default (10)"}},
      {"a configured Winamp with a blank in its path",
       "launcher song.mp3",
       {"song.mp3", "C:/Program Files/Winamp/winamp.exe"},
       std::string("x=1\r\n") + WinampPath + "\r\n",
       KitDone,
       {"Player: the row of WinAmpPath, for \".mp3\" at character 5 of the tail",
        "Settings: line 2 of \"..\\orv.cnf\" sets WinAmpPath to \"C:\\Program Files\\Winamp\\winamp.exe\".",
        "Program: \"C:\\Program Files\\Winamp\\winamp.exe\" exists.", "puts it in double quotes",
        "Command line: \"C:\\Program Files\\Winamp\\winamp.exe\" \"song.mp3\"\n",
        "waits up to 20 s for a window whose title holds \"winamp\"", "then the first with \"(playing)\""}},
      {"a Winamp path that names no program",
       "launcher song.mp3",
       {"song.mp3", Companion},
       "WinAmpPath=C:\\Winamp\\winamp\r\n",
       KitRefused,
       {"Program: \"C:\\Winamp\\winamp\" names no program, as written or with \".exe\"",
        "the console stays blank for about 20 seconds before the intro",
        "The run would play nothing: no program at the configured path.\n"}},
      {"a path that names its program without \".exe\"",
       "launcher song.mp3",
       {"song.mp3", "C:/Winamp/winamp.exe"},
       "WinAmpPath=C:\\Winamp\\winamp\r\n",
       KitDone,
       {"Program: \"C:\\Winamp\\winamp\" exists.", "Command line: C:\\Winamp\\winamp \"song.mp3\"\n"}},
      {"no settings file",
       "launcher song.mp3",
       {"song.mp3", Companion},
       "",
       KitDone,
       {"Settings: \"..\\orv.cnf\" is missing; a run creates it empty", "mplayer /play /close song.mp3",
        "Watch: none", "asks the first window whose title holds \"winamp\" to close"}},
      {"a settings file without the key",
       "launcher song.mp3",
       {"song.mp3", Companion},
       "RealPlayerPath=C:\\Real\\realplay.exe\r\n",
       KitDone,
       {"Settings: no line of \"..\\orv.cnf\" sets WinAmpPath to a path"}},
      {"a name without a folder, looked for beside launcher.exe",
       "launcher song.mp3",
       {"song.mp3", "C:/orv/winamp.exe", "winamp.exe"},
       "WinAmpPath=winamp.exe\r\n",
       KitDone,
       {"Program: \"C:\\orv\\winamp.exe\" exists.", "Command line: winamp.exe \"song.mp3\"\n"}},
      {"a program with an argument, found up to the blank",
       "launcher song.mp3",
       {"song.mp3", "C:/Winamp/winamp.exe"},
       "WinAmpPath=C:\\Winamp\\winamp.exe /add\r\n",
       KitDone,
       {"Program: \"C:\\Winamp\\winamp.exe\" exists.",
        "Command line: C:\\Winamp\\winamp.exe /add \"song.mp3\"\n"}},
      {"\".rm\", the row's second extension",
       "launcher clip.rm",
       {"clip.rm", Companion},
       "",
       KitDone,
       {"Player: the row of RealPlayerPath, for \".rm\" at character 5 of the tail"}},
      {"\".ra\" inside a longer name",
       "launcher mix.ram.mp3",
       {"mix.ram.mp3", Companion},
       "",
       KitDone,
       {"Player: the row of RealPlayerPath, for \".ra\" at character 4 of the tail"}},
      {"\".wav\" anywhere",
       "launcher tune.wav.mp3",
       {"tune.wav.mp3"},
       "",
       KitDone,
       {"Branch: \".wav\" at character 5 of the tail, so launcher plays it itself"}},
      {"a folder", "launcher music.mp3", {"music.mp3/inside"}, "", KitRefused, {"\"music.mp3\" is a folder"}},
      {"a device name", "launcher NUL.mp3", {Companion}, "", KitRefused, {"\"NUL.mp3\" is a device name"}},
      {"a device name in a folder",
       "launcher sub/con .mp3",
       {Companion},
       "",
       KitRefused,
       {"\"sub/con .mp3\" is a device name"}},
      {"an empty tail", "launcher", {Companion}, "", KitRefused, {"Media file: none, the tail is empty"}},
      {"the usage question",
       "hushbox /?",
       {Companion},
       "",
       KitRefused,
       {"The tail asks for the usage: hushbox prints it and ends, reading, playing and starting nothing."}},
  };
  for (const PlanCase& c : cases) {
    NewCase();
    sim::SetModuleName("C:\\orv\\introkit.exe");
    sim::SetCodePages(CP_UTF8, 1252, 437);
    std::filesystem::remove_all("C:");
    std::filesystem::remove_all("music.mp3");
    sim::WriteFileBytes("match.tmp", OneLineScript);
    for (const std::string& file : c.files) sim::WriteFileBytes(file, "MZ");
    if (!c.settings.empty()) sim::WriteFileBytes("../orv.cnf", c.settings);
    Planned planned = Plan(c.rest);
    EXPECT_EQ(planned.code, c.code) << c.what << "\n" << planned.out;
    EXPECT_EQ(planned.message, "") << c.what;
    ExpectSays(planned, c.says, c.what);
    for (const std::string& file : c.files)
      std::filesystem::remove_all(std::filesystem::path(file).begin()->string());
  }
}

// The command line and show value that plan prints are those a run of launcher starts.
TEST_F(PlanTest, TheCommandLineIsTheOneLauncherStarts) {
  sim::WriteFileBytes("C:/Program Files/Winamp/winamp.exe", "MZ");
  sim::WriteFileBytes("C:/Real/realplay.exe", "MZ");
  const std::pair<std::string, std::string> cases[] = {
      {"Song.MP3", std::string(WinampPath) + "\r\n"},
      {"\"a b.mp3\" ", std::string(WinampPath) + "\r\n"},
      {"clip.rm", "RealPlayerPath=C:\\Real\\realplay.exe\r\n"},
      {"film.avi", ""},
      {"x.mp3", "WinAmpPath=\r\n"},
  };
  for (const auto& [tail, settings] : cases) {
    NewCase();
    if (!settings.empty()) sim::WriteFileBytes("../orv.cnf", settings);
    std::string said = Plan("launcher " + tail).out;
    size_t at = said.find("Command line: ");
    ASSERT_NE(at, std::string::npos) << said;
    at += 14;
    std::string planned = said.substr(at, said.find("\r\n", at) - at);

    sim::Reset();
    RunProgram(LauncherMain, tail, OneLineScript, {SkipKey});
    const auto execs = sim::Execs();
    ASSERT_EQ(execs.size(), 1u) << tail;
    EXPECT_EQ(planned, execs[0].commandLine) << tail;
    const char* shown = execs[0].show == SW_MINIMIZE ? "minimized (6)" : "the program's default (10)";
    EXPECT_NE(said.find(shown), std::string::npos) << tail << "\n" << said;
  }
}

// Everything after "plan launcher" as the program would take it: the same rule on the same bytes.
TEST_F(PlanTest, TheTailIsTakenAsTheProgramTakesItsOwn) {
  const std::pair<std::string, std::string> cases[] = {
      {"   \"a b.mp3\" ", "\"\"a b.mp3\" \""},
      {"\tx.mp3", "\"<9>x.mp3\""},
      {" C:\\My Music\\x.mp3", "\"C:\\My Music\\x.mp3\""},
  };
  for (const auto& [rest, shown] : cases) {
    sim::SetCommandLine("launcher.exe" + rest);
    StartUp();
    EXPECT_EQ(S(Quoted(CommandTail())), shown);
    Planned planned = Plan("launcher" + rest);
    EXPECT_EQ(planned.out.find("Tail: " + shown), 0u) << planned.out;
  }
}

TEST_F(PlanTest, PlanStartsNothingOpensNoMediaAndWritesNoFile) {
  sim::WriteFileBytes(Companion, "MZ");
  sim::WriteFileBytes("song.mp3", "x");
  sim::WriteFileBytes("C:/Winamp/winamp.exe", "MZ");
  const std::string script = "0\r\n0\r\nTonight.\r\n";
  const char* const runs[] = {"launcher song.mp3", "launcher clip.mid", "launcher tune.wav",
                              "hushbox a!b.mid", "hushbox song.mp3"};
  for (bool settings : {false, true}) {
    for (const char* run : runs) {
      sim::Reset();
      std::remove("../orv.cnf");
      if (settings) sim::WriteFileBytes("../orv.cnf", "WinAmpPath=C:\\Winamp\\winamp.exe\r\n");
      sim::WriteFileBytes("match.tmp", script);
      Plan(run);
      EXPECT_EQ(sim::FileExists("../orv.cnf"), settings) << run;
      if (settings) {
        EXPECT_EQ(sim::ReadFileBytes("../orv.cnf"), "WinAmpPath=C:\\Winamp\\winamp.exe\r\n");
      }
      EXPECT_EQ(sim::ReadFileBytes("match.tmp"), script) << run;
      EXPECT_TRUE(sim::Execs().empty()) << run;
      EXPECT_TRUE(sim::Sounds().empty()) << run;
      EXPECT_TRUE(sim::MciCommands().empty()) << run;
      EXPECT_EQ(sim::CountCalls("mciSendCommandA"), 0) << run;
      // Every open reads an existing file: name|access|share|disposition|flags.
      for (const std::string& args : ArgsOf("CreateFileA")) {
        std::vector<std::string> fields;
        std::stringstream parts(args);
        for (std::string field; std::getline(parts, field, '|');) fields.push_back(field);
        ASSERT_EQ(fields.size(), 5u) << args;
        EXPECT_EQ(fields[1], "80000000") << run << ": " << args;
        EXPECT_EQ(fields[3], "3") << run << ": " << args;
      }
      EXPECT_EQ(sim::CountCalls("WriteFile") + sim::CountCalls("SetEndOfFile"), 0) << run;
    }
  }
}

// The bytes cmd gives for a name saved as UTF-8 and read in code page `page`.
std::string ReadInCodePage(const std::string& utf8, UINT page) {
  std::vector<WCHAR> wide(utf8.size());
  int count = MultiByteToWideChar(page, 0, utf8.data(), (int)utf8.size(), wide.data(), (int)wide.size());
  std::string bytes(count * 3, '\0');
  int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, bytes.data(), (int)bytes.size(), nullptr, nullptr);
  bytes.resize(size);
  return bytes;
}

TEST_F(PlanTest, ANameFromABatchFileSavedAsUtf8IsRecognised) {
  const std::string privet =
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x8E\xB5.wav";  // Привет 🎵
  const std::string musik = "M\xC3\xBCsik.mp3";                                 // Müsik
  const std::string box = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97.mp3";           // ╔═╗
  struct Case {
    const char* what;
    std::string written;  // the name in the batch file, as UTF-8
    UINT console;
    bool savedAsUtf8;  // false: typed in cmd, so the program gets it as written
    std::string file;  // made beforehand, none when empty
    bool recognised;
    std::string typed = "";  // after the name, as cmd holds it: a character the page lacks
  } cases[] = {
      {"Cyrillic and an emoji read in 437", privet, 437, true, privet, true},
      {"a Latin letter read in 850", musik, 850, true, musik, true},
      {"a missing name whose folder exists", "Lieder\\" + musik, 437, true, "Lieder/other.mp3", true},
      {"a missing name whose folder is missing", "Lieder\\" + musik, 437, true, "", false},
      {"a missing name in the current folder", musik, 437, true, "", true},
      {"a character that code page 437 lacks", musik, 437, true, "", false, "\xE2\x82\xAC"},
      {"Muesik typed in cmd under 437", musik, 437, false, "", false},
      {"box drawing typed in cmd", box, 437, false, "", false},
      {"a console already in UTF-8", privet, CP_UTF8, true, "", false},
  };
  // The tail comes from the wide command line, so the rule holds where the manifest is ignored too.
  for (UINT ansi : {(UINT)CP_UTF8, 1252u})
    for (const Case& c : cases) {
      sim::Reset();
      std::filesystem::remove_all("Lieder");
      sim::SetModuleName("C:\\orv\\introkit.exe");
      sim::SetCodePages(ansi, 1252, c.console);
      if (!c.file.empty()) sim::WriteFileBytes(c.file, "x");
      std::string tail =
          (c.savedAsUtf8 && c.console != CP_UTF8 ? ReadInCodePage(c.written, c.console) : c.written) +
          c.typed;
      Planned planned = Plan("hushbox " + tail);
      std::string said = Unwrapped(planned.out);
      ExpectFits(planned, c.what);
      bool noted = said.find("chcp 65001 >nul") != std::string::npos;
      EXPECT_EQ(noted, c.recognised) << c.what << " under code page " << ansi << "\n" << said;
      if (c.recognised) {
        EXPECT_NE(said.find("looks like the UTF-8 name \"" + c.written + "\" read in code page " +
                            std::to_string(c.console)),
                  std::string::npos)
            << c.what << "\n"
            << said;
        EXPECT_EQ(planned.code, KitRefused) << c.what;
      }
      if (!c.file.empty()) std::remove(c.file.c_str());
    }
}

TEST_F(PlanTest, HushboxPlanNamesWhatMciAndTheWaveCallGet) {
  std::string longPath = "C:\\" + std::string(262, 'a') + ".mid";
  std::string bangPath = "C:\\" + std::string(262, 'b') + "!.mid";
  const PlanCase cases[] = {
      {"a name with \"!\"",
       "hushbox Wham!.mid",
       {"Wham!.mid"},
       "",
       KitDone,
       {"opened by the open command's structure, under the alias \"media\"", "by the extension \".mid\""}},
      {"trailing blanks and a dot",
       "hushbox song.mid . ",
       {"song.mid"},
       "",
       KitDone,
       {"MCI gets \"song.mid\", without the blanks and dots at its end",
        "MCI command: \"open \"song.mid\"\""}},
      {"no extension", "hushbox noext", {"noext"}, "", KitRefused, {"The name has no extension"}},
      {"a wave file", "hushbox tune.WAV", {"tune.WAV"}, "", KitDone, {"so hushbox plays it itself"}},
      {"a long path with its short name",
       "hushbox " + longPath,
       {"C:/AAAAAA~1.MID"},
       "",
       KitDone,
       {"MCI gets the short name \"C:\\AAAAAA~1.MID\" of the 269-character path"}},
      {"a long path without one",
       "hushbox C:\\" + std::string(253, 'b') + ".mid",
       {},
       "",
       KitRefused,
       {"is a path of 260 characters and has no short name here"}},
      {"a long path with \"!\" and a short name without",
       "hushbox " + bangPath,
       {"C:/BANG~1.MID"},
       "",
       KitDone,
       {"MCI command: \"open \"C:\\BANG~1.MID\"\"."}},
  };
  for (const PlanCase& c : cases) {
    sim::Reset();
    sim::SetCodePages(CP_UTF8, 1252, 437);
    sim::SetShortName(longPath, "C:\\AAAAAA~1.MID");
    sim::SetShortName(bangPath, "C:\\BANG~1.MID");
    for (const std::string& file : c.files) sim::WriteFileBytes(file, "x");
    Planned planned = Plan(c.rest);
    EXPECT_EQ(planned.code, c.code) << c.what << "\n" << planned.out;
    ExpectSays(planned, c.says, c.what);
    for (const std::string& file : c.files) std::remove(file.c_str());
  }
}

TEST_F(PlanTest, TheScriptIsToldInOneLine) {
  sim::WriteFileBytes("song.wav", "x");
  const std::pair<std::string, std::string> cases[] = {
      {"", "Script: \"match.tmp\" is missing or cannot be read: the run shows no text and waits for a key."},
      {" 7 \r\n", "holds only a row number, a run consumed it"},
      {"0\r\n0\r\none\r\ntwo\r\n", "is sound: 2 text lines, shown at once;"},
      {"1000\r\n1\r\none\r\n", "is sound: 1 text line, about "},
      {"x\r\n", "holds 2 errors (introkit check tells them)"},
  };
  for (const auto& [script, says] : cases) {
    std::remove("match.tmp");
    if (!script.empty()) sim::WriteFileBytes("match.tmp", script);
    Planned planned = Plan("launcher song.wav");
    EXPECT_NE(Unwrapped(planned.out).find(says), std::string::npos) << planned.out;
    EXPECT_EQ(planned.code, KitDone);
  }
}

TEST_F(PlanTest, PlanWithoutAKnownProgramIsAUsageError) {
  for (const char* rest : {"", "mplayer x.mid", "launch x.mid"}) {
    Planned planned = Plan(rest);
    EXPECT_EQ(planned.code, KitUsage) << rest;
    EXPECT_EQ(planned.out, "");
    EXPECT_NE(planned.message.find("plan takes the program, launcher or hushbox"), std::string::npos);
    EXPECT_NE(planned.message.find("introkit plan launcher|hushbox TAIL"), std::string::npos);
  }
}

}  // namespace
