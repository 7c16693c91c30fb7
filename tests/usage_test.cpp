// "/?" as the whole tail: each program shows its usage and ends before its run begins.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hushbox/hushbox.h"
#include "launcher/launcher.h"
#include "mplayer/mplayer.h"
#include "programkit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using UsageTest = SimTest;

struct Program {
  const char* name;
  int32_t (*mainFlow)();
  ConsoleUse console = ReadsKeys;
};
const Program Programs[] = {{"launcher.exe", LauncherMain},
                            {"hushbox.exe", MciPlayerMain},
                            {"mplayer.exe", MediaPlayerMain, MediaPlayerConsoleUse}};

// A script that a run would consume, a settings file that launcher would read.
const char Script[] = "0\r\n0\r\nintro\r\n";
const char Settings[] = "WinAmpPath=C:\\Winamp\\winamp.exe\r\n";

std::string Screen() {
  std::string all;
  for (const std::string& row : ScreenRows())
    if (!row.empty()) all += row + "\n";
  return all;
}

TEST_F(UsageTest, SlashQuestionMarkShowsTheUsageTouchesNoFileStartsNothingAndEndsWithZero) {
  // Start-up's console calls, the command line's conversion and the printing; nothing that opens
  // a file, plays or starts.
  const std::set<std::string> consoleCalls = {"GetCommandLineW",
                                              "WideCharToMultiByte",
                                              "GetStdHandle",
                                              "GetConsoleMode",
                                              "SetConsoleMode",
                                              "SetConsoleCtrlHandler",
                                              "GetConsoleCursorInfo",
                                              "GetFileType",
                                              "GetConsoleScreenBufferInfo",
                                              "WriteConsoleOutputA",
                                              "SetConsoleCursorPosition",
                                              "ScrollConsoleScreenBufferA",
                                              "GetFinalPathNameByHandleA",
                                              "ExitProcess"};
  for (const char* commandTail : {"/?", "   /?", "/? ", "/?   "}) {
    for (const Program& program : Programs) {
      NewCase();
      sim::WriteFileBytes("../orv.cnf", Settings);
      sim::SetBufferSize(80, 12);  // the usage scrolls in a short buffer like any text
      const sim::ConsoleState before = {0x1F7, 0x7, 0x4F, 25, TRUE};
      sim::SetConsoleState(before);
      EXPECT_EQ(RunProgram(program.mainFlow, commandTail, Script, {}, program.console), 0u) << program.name;
      EXPECT_EQ(sim::StateOfConsole().Text(), before.Text()) << "the console as it was: " << program.name;
      const std::string screen = Screen();
      EXPECT_NE(screen.find(std::string("usage: ") + program.name), std::string::npos) << screen;
      EXPECT_NE(screen.find("More in README.txt, beside the programs."), std::string::npos) << screen;
      for (const std::string& row : ScreenRows()) EXPECT_LT(row.size(), 80u) << row;
      EXPECT_EQ(sim::ReadFileBytes("match.tmp"), Script) << program.name;
      EXPECT_EQ(sim::ReadFileBytes("../orv.cnf"), Settings) << program.name;
      for (const sim::Call& call : sim::Calls()) {
        bool console = consoleCalls.count(call.name) ||
                       (call.name == "CreateFileA" && call.args.rfind("CONIN$|", 0) == 0);
        EXPECT_TRUE(console) << program.name << " made " << call.name << "(" << call.args << ")";
      }
    }
  }
}

TEST_F(UsageTest, RedirectedStandardOutputTakesTheUsageAsLinesOfBytes) {
  for (const Program& program : Programs) {
    NewCase();
    RunProgram(program.mainFlow, "/?", Script, {}, program.console);
    std::string lines;
    for (const std::string& row : ScreenRows())
      if (!row.empty()) lines += row + "\r\n";

    // As "program /? > usage.txt" or "| more": the console's lines, every one ended by CR LF.
    NewCase();
    sim::RedirectStdOutput(true);
    EXPECT_EQ(RunProgram(program.mainFlow, "/?", Script, {}, program.console), 0u) << program.name;
    EXPECT_EQ(sim::RedirectedBytes(STD_OUTPUT_HANDLE), lines) << program.name;
    EXPECT_EQ(Screen(), "") << program.name;
    EXPECT_EQ(sim::ReadFileBytes("match.tmp"), Script) << program.name;

    // Only standard output counts: with standard error redirected the usage stays on the console.
    NewCase();
    sim::RedirectStdError(true);
    RunProgram(program.mainFlow, "/?", Script, {}, program.console);
    EXPECT_EQ(sim::RedirectedBytes(STD_ERROR_HANDLE), "") << program.name;
    EXPECT_NE(Screen().find(std::string("usage: ") + program.name), std::string::npos) << program.name;

    // No standard output to be found (start-up asks for the three handles first): the console.
    NewCase();
    sim::InjectFault({"GetStdHandle", 4, true});
    RunProgram(program.mainFlow, "/?", Script, {}, program.console);
    EXPECT_NE(Screen().find("More in README.txt"), std::string::npos) << program.name;
  }
}

TEST_F(UsageTest, EveryOtherTailRunsAsBefore) {
  // Only the whole tail counts: each of these is a media name, and the run goes on with it.
  for (const char* commandTail : {"/?x", "/? x", "/?\t", "/h", "-?", "/?\\a.mp3", "\t/?", "\"/?\""}) {
    for (const Program& program : Programs) {
      NewCase();
      RunProgram(program.mainFlow, commandTail, Script, {SkipKey}, program.console);
      EXPECT_EQ(Screen().find("usage:"), std::string::npos) << program.name << " " << commandTail;
      bool ran = sim::CountCalls("mciSendStringW") > 0 || sim::CountCalls("CreateProcessW") > 0;
      EXPECT_TRUE(ran) << program.name << " " << commandTail;
      if (program.mainFlow != MediaPlayerMain) {
        EXPECT_NE(sim::ReadFileBytes("match.tmp"), Script) << program.name << " " << commandTail;
      }
    }
  }
}

}  // namespace
