// Start-up, the command tail, the clock and the end of a run; the console part of start-up is
// tested beside the console.
#include <gtest/gtest.h>

#include <string>

#include "services/services.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using StartUpTest = SimTest;

std::string TailOf(const std::string& commandLine) {
  sim::Reset();
  sim::SetCommandLine(commandLine);
  StartUp();
  Text tail = CommandTail();
  return std::string(tail.Bytes(), tail.Size());
}

TEST_F(StartUpTest, CommandTailFollowsTheNameAndItsBlanks) {
  struct {
    std::string line, tail;
  } cases[] = {
      {"player.exe D:\\media\\a b.avi", "D:\\media\\a b.avi"},
      {"\"C:\\Program Files\\x\\launcher.exe\"   \"D:\\my music\\a.mp3\" ", "\"D:\\my music\\a.mp3\" "},
      {"\"quoted\"x", "x"},
      {"launch.exe", ""},
      {"launch.exe    ", ""},
      {"launch.exe\ta.wav", "\ta.wav"},
      {" a.wav", "a.wav"},
      {"   a.wav  ", "a.wav  "},
      {"\xe4name.exe tail", "tail"},
      {"\"unclosed quote and more", ""},
      {"\"", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TailOf(c.line), c.tail) << c.line;
}

// The wide command line is turned into UTF-8 a piece at a time: a character of two UTF-16 units
// across every piece edge of the first two, and names outside every code page, come out whole.
TEST_F(StartUpTest, CommandTailKeepsEveryCharacterOfTheWideCommandLine) {
  for (size_t before = 100; before < 280; ++before) {
    // U+10FFFF has the last high surrogate, DBFF.
    const std::string tail = std::string(before - 2, 'a') + "🎵\U0010FFFFЗвук音楽";
    EXPECT_EQ(TailOf("l " + tail), tail) << before;
  }
}

// A name for a wide call that cannot be converted gives no argument, and keeps no memory.
TEST_F(StartUpTest, AWideArgumentWhoseConversionFailsIsNoneAndGivesItsBlockBack) {
  const long held = sim::HeapBlocksHeld();
  for (long nth : {1L, 2L}) {  // the size asked, or the conversion itself
    sim::InjectFault({.call = "MultiByteToWideChar", .nth = nth});
    {
      WideArg wide(Text("Song.mp3"));
      EXPECT_EQ(wide.Arg(), nullptr) << nth;
      EXPECT_TRUE(wide.Failed()) << nth;
    }
    sim::ClearFaults();
    EXPECT_EQ(sim::HeapBlocksHeld(), held) << nth;
  }
  WideArg empty{Text()};
  EXPECT_EQ(empty.Arg(), nullptr);
  EXPECT_FALSE(empty.Failed());
}

TEST_F(StartUpTest, CommandTailIsTheSameTextEveryTime) {
  sim::SetCommandLine("l.exe Song.MP3");
  StartUp();
  EXPECT_TRUE(CommandTail() == Text("Song.MP3"));
  EXPECT_TRUE(CommandTail() == CommandTail());
}

TEST_F(StartUpTest, AFailedStartUpEndsWithExitCode255) {
  sim::InjectFault({.call = "GetProcessHeap", .fromThenOn = true});
  EXPECT_EQ(ExitCodeOf([] { StartUp(); }), 255);
}

TEST_F(StartUpTest, TheEndPassesTheExitCode) {
  for (int32_t code : {7, 255}) {
    StartUp();
    EXPECT_EQ(ExitCodeOf([code] { EndProcess(code); }), long(code));
  }
}

TEST_F(StartUpTest, SecondsOfDayHasMillisecondsAndRestartsAtMidnight) {
  sim::SetLocalTime(23, 59, 59, 999);
  EXPECT_EQ(SecondsOfDay(), 86399.999L);
  Sleep(1);
  EXPECT_EQ(SecondsOfDay(), 0.0L);
  sim::SetLocalTime(0, 0, 1, 500);
  EXPECT_EQ(SecondsOfDay(), 1.5L);
}

TEST_F(StartUpTest, SleepMsPassesItsCountUnchanged) {
  SleepMs(0);
  SleepMs(1000);
  EXPECT_EQ(sim::Sleeps(), (std::vector<uint32_t>{0, 1000}));
  EXPECT_EQ(sim::NowMs(), 1000u);
}

}  // namespace
