// The wait for the outside player's window: scans, pauses and the time limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "programkit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using WatchTest = SimTest;

// Runs one wait and gives its length in virtual milliseconds.
uint64_t Wait(const char* marker) {
  uint64_t begin = sim::NowMs();
  WaitForPlayerWindow(marker);
  EXPECT_EQ(PlayerSeen, 0) << "cleared on return";
  return sim::NowMs() - begin;
}

std::vector<uint32_t> Repeat(uint32_t ms, size_t times) {
  return std::vector<uint32_t>(times, ms);
}

TEST_F(WatchTest, AWindowThatIsThereEndsTheWaitAfterOneScanWithoutLookingAtTheClock) {
  sim::AddWindow("Notepad");
  sim::AddWindow("WINAMP 5.0");
  sim::AddWindow("Explorer");
  EXPECT_EQ(Wait("Winamp"), 500u);
  EXPECT_EQ(sim::Sleeps(), Repeat(500, 1));
  EXPECT_EQ(sim::CountCalls("EnumWindows"), 1);
  EXPECT_EQ(sim::CountCalls("GetWindowTextW"), 3) << "the scan visits every window";
  EXPECT_EQ(sim::CountCalls("GetLocalTime"), 1) << "only the start reading";
}

TEST_F(WatchTest, EveryMatchingWindowOfTheScanCostsHalfASecond) {
  for (const char* title : {"RealPlayer: a", "realplayer: b", "other", "REALPLAYER: C"})
    sim::AddWindow(title);
  EXPECT_EQ(Wait("RealPlayer:"), 1500u);
  EXPECT_EQ(sim::Sleeps(), Repeat(500, 3));
}

TEST_F(WatchTest, WithNoWindowTheWaitEndsAtTheFirstTestPastTwentySeconds) {
  // The test after the 20th scan finds exactly 20 seconds and starts one more.
  sim::AddWindow("Notepad");
  EXPECT_EQ(Wait("Winamp"), 21000u);
  EXPECT_EQ(sim::Sleeps(), Repeat(1000, 21));
  EXPECT_EQ(sim::CountCalls("EnumWindows"), 21);
  EXPECT_EQ(sim::CountCalls("GetLocalTime"), 22);
}

TEST_F(WatchTest, ALateWindowIsFoundByTheNextScan) {
  sim::At(7500, [] { sim::AddWindow("Winamp"); });
  EXPECT_EQ(Wait("Winamp"), 8500u);
  std::vector<uint32_t> expected = Repeat(1000, 8);
  expected.push_back(500);
  EXPECT_EQ(sim::Sleeps(), expected);
}

TEST_F(WatchTest, TitlesTakePartWithTheirFirst253Characters) {
  struct {
    size_t lead;  // characters ahead of the marker in the title
    bool found;
  } cases[] = {
      {0, true},
      {247, true},   // "winamp" ends at character 253
      {248, false},  // its last letter is character 254
      {300, false},
  };
  for (const auto& c : cases) {
    NewCase();
    sim::AddWindow(std::string(c.lead, 'x') + "Winamp" + std::string(20, 'y'));
    EXPECT_EQ(Wait("winamp"), c.found ? 500u : 21000u) << c.lead;
  }
}

TEST_F(WatchTest, AnEmptyTitleNeverMatchesEvenAnEmptyMarker) {
  sim::AddWindow("");
  EXPECT_EQ(Wait(""), 21000u);
  sim::Reset();
  sim::AddWindow("");
  sim::AddWindow("anything");
  EXPECT_EQ(Wait(""), 500u);
}

TEST_F(WatchTest, TheProgramsOwnConsoleWindowIsNeverTakenForThePlayers) {
  for (const OwnConsoleCase& c : OwnConsoleCases()) {
    SetUpOwnConsole(c);
    // The player's window alone matches: one pause of half a second, and no more.
    EXPECT_EQ(Wait(c.marker), 500u) << c.what;
    EXPECT_EQ(sim::Sleeps(), Repeat(500, 1)) << c.what;
  }
  // Without the player's window the watch waits out its time limit, whatever the console is called.
  const OwnConsoleCase& cmd = OwnConsoleCases()[0];
  sim::RemoveWindow(SetUpOwnConsole(cmd)[cmd.player]);
  EXPECT_EQ(Wait(cmd.marker), 21000u);
}

struct ClockTime {
  int hour, minute, second, milliseconds;
};

TEST_F(WatchTest, ClockChangesEndTheWaitAfterAboutTwentySeconds) {
  struct {
    const char* name;
    ClockTime start;
    uint64_t changeAtMs;  // 0: a steady clock
    ClockTime changeTo;
    uint64_t waitMs;
  } cases[] = {
      {"steady, ending just before midnight", {23, 59, 38, 999}, 0, {}, 21000},
      {"across midnight", {23, 59, 50, 0}, 0, {}, 21000},
      {"starting a millisecond before midnight", {23, 59, 59, 999}, 0, {}, 21000},
      {"set back an hour", {12, 0, 0, 0}, 4500, {11, 0, 4, 500}, 21000},
      {"set back ten seconds late in the wait", {12, 0, 0, 0}, 15500, {12, 0, 5, 500}, 21000},
      {"set back across midnight", {0, 0, 5, 0}, 2500, {23, 59, 50, 0}, 21000},
      {"set forward a minute, which ends it at the next test", {12, 0, 0, 0}, 4500, {12, 1, 4, 500}, 5000},
  };
  for (const auto& c : cases) {
    NewCase();
    sim::SetTimeLimitMs(120000);
    sim::SetLocalTime(c.start.hour, c.start.minute, c.start.second, c.start.milliseconds);
    if (c.changeAtMs) {
      ClockTime to = c.changeTo;
      sim::At(c.changeAtMs, [to] { sim::SetLocalTime(to.hour, to.minute, to.second, to.milliseconds); });
    }
    EXPECT_EQ(Wait("Winamp"), c.waitMs) << c.name;
  }
}

TEST_F(WatchTest, SlowScansEndTheWaitByTheClockAlsoAcrossMidnight) {
  // Half a second more on the clock in every scan's second, as on a machine too
  // busy to keep to its pauses: the clock passes 20 seconds after 14 scans.
  for (ClockTime start : {ClockTime{12, 0, 0, 0}, ClockTime{23, 59, 50, 0}}) {
    NewCase();
    int64_t startMs = ((start.hour * 60 + start.minute) * 60 + start.second) * 1000LL + start.milliseconds;
    sim::SetLocalTime(start.hour, start.minute, start.second, start.milliseconds);
    for (int64_t scan = 1; scan <= 30; ++scan) {
      int64_t atMs = scan * 1000 - 500;
      int64_t ofDay = (startMs + atMs + scan * 500) % 86400000;
      sim::At(atMs, [ofDay] {
        sim::SetLocalTime(int(ofDay / 3600000), int(ofDay / 60000 % 60), int(ofDay / 1000 % 60),
                          int(ofDay % 1000));
      });
    }
    EXPECT_EQ(Wait("Winamp"), 14000u) << start.hour;
  }
}

TEST_F(WatchTest, AWindowStillEndsTheWaitAfterTheClockWasSetBack) {
  sim::At(2500, [] { sim::SetLocalTime(8, 0, 0, 0); });
  sim::At(9200, [] { sim::AddWindow("Winamp"); });
  EXPECT_EQ(Wait("Winamp"), 10500u);
}

}  // namespace
