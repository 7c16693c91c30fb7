// The intro presenter: paced printing, the skip key, the rewritten script and
// the busy-wait count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "services/services.h"
#include "shared/shared.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

class IntroTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    StartUp();
    DelayFactor = 0.0f;
  }
  void TearDown() override {
    DelayFactor = 0.0f;
    SimTest::TearDown();
  }

  // Pauses and keyboard polls in the order they happened: "busy N", "poll".
  static std::vector<std::string> Trace() {
    std::vector<std::string> trace;
    for (const sim::Call& call : sim::Calls()) {
      if (call.name == "SimNoteBusyLoop") trace.push_back("busy " + call.args);
      if (call.name == "PeekConsoleInputA") trace.push_back("poll");
    }
    return trace;
  }

  // A key pressed once the intro has printed everything: the intro takes no
  // virtual time of its own unless it pauses, so a key that comes late lands
  // in the closing wait, if there is one.
  static void KeyLater(uint64_t atMs = 1000) {
    sim::At(atMs, [] { sim::PushKey('x', 0x2D); });
  }
  static bool WaitedForAKey() { return !sim::Sleeps().empty(); }
};

TEST_F(IntroTest, PiecesEndAtBlanksAndHyphensAndPauseForTheirOwnLength) {
  struct Case {
    std::string line;
    std::vector<std::string> trace;
  } cases[] = {
      {"word", {"busy 500", "poll"}},
      {"one-two three", {"busy 375", "poll", "busy 375", "poll", "busy 625", "poll"}},
      {"a  b", {"busy 125", "poll", "busy 0", "poll", "busy 125", "poll"}},  // an empty piece between blanks
      {"", {"busy 0", "poll"}},
      {"end-", {"busy 375", "poll", "busy 0", "poll"}},
      {"-x", {"busy 0", "poll", "busy 125", "poll"}},
  };
  for (const Case& c : cases) {
    sim::Reset();
    StartUp();
    DelayFactor = 1.0f;
    EXPECT_EQ(PrintPaced(T(c.line), 100), 0);
    EXPECT_EQ(Trace(), c.trace) << c.line;
    EXPECT_EQ(sim::RowText(0), c.line);
    EXPECT_EQ(sim::CursorX(), (int)c.line.size());  // no line break of its own
  }
}

TEST_F(IntroTest, TheProductOfPaceAndLengthWrapsLike32BitArithmetic) {
  DelayFactor = 1.0f;
  PrintPaced(T("ab"), 0x40000000);  // 2^31 units wrap to -2^31
  EXPECT_EQ(sim::BusyLoops(), std::vector<int32_t>{BusyCount(INT32_MIN)});
}

TEST_F(IntroTest, ScriptLinesAreShownAndTheScriptBecomesTheCursorRow) {
  sim::WriteFileBytes("match.tmp", "0\r\n0\r\nhello world\r\nsecond-line\r\n\r\nlast");
  KeyLater();
  RunIntro();
  std::vector<std::string> rows = ScreenRows();
  EXPECT_EQ(rows[0], "hello world");
  EXPECT_EQ(rows[1], "second-line");
  EXPECT_EQ(rows[2], "");
  EXPECT_EQ(rows[3], "last");
  EXPECT_EQ(sim::CursorY(), 4);
  EXPECT_EQ(sim::ReadFileBytes("match.tmp"), " 5 \r\n");
  EXPECT_TRUE(WaitedForAKey());
  EXPECT_EQ(sim::PendingEvents(), 1u);  // only the key's release is left
}

TEST_F(IntroTest, PaceAndCalibrationLinesSizeEveryPause) {
  struct Case {
    std::string pace, calibration;
    std::vector<int32_t> loops;  // the line "abcd", then the pause after it
  } cases[] = {
      {"10", "1", {50, 125000}},
      {"abc", "1", {0, 125000}},   // not a number: pace 0
      {"10", "fast", {0, 0}},      // not a number: calibration 0
      {"2.5", "1", {10, 125000}},  // halves go to the even pace
      {"3.5", "1", {20, 125000}},
      {"-10", "1", {-50, 125000}},  // negative counts run no iterations
      {"10", "-1", {-50, -125000}},
      {"4294967306", "1", {50, 125000}},  // the low 32 bits of the pace: 10
      {"&H10", "1", {80, 125000}},
      {"10", "0.1", {5, 12500}},               // 0.1 in single precision is a little above 0.1
      {"10", "1e30", {INT32_MIN, INT32_MIN}},  // beyond the count range: no pause
      {"10", "1e39", {INT32_MIN, INT32_MIN}},  // beyond single precision
  };
  for (const Case& c : cases) {
    sim::Reset();
    StartUp();
    sim::WriteFileBytes("match.tmp", c.pace + "\r\n" + c.calibration + "\r\nabcd\r\n");
    KeyLater();
    RunIntro();
    EXPECT_EQ(sim::BusyLoops(), c.loops) << c.pace << " / " << c.calibration;
  }
}

TEST_F(IntroTest, ScriptsWithoutTextStillWriteTheRowAndWaitForAKey) {
  for (std::string script : {"", "5\r\n", "5\r\n1\r\n", "5\r\n1"}) {
    sim::Reset();
    StartUp();
    sim::WriteFileBytes("match.tmp", script);
    KeyLater();
    RunIntro();
    EXPECT_EQ(sim::RowText(0), "");
    EXPECT_TRUE(sim::BusyLoops().empty());
    EXPECT_EQ(sim::ReadFileBytes("match.tmp"), " 1 \r\n") << script;
    EXPECT_TRUE(WaitedForAKey());
  }
}

TEST_F(IntroTest, LowerCaseSSkipsTheRestAndTheClosingWaitButCapitalSDoesNot) {
  struct Case {
    char ch;
    DWORD state;
    bool skips;
  } cases[] = {
      {'s', 0, true},
      {'S', SHIFT_PRESSED, false},
      {'S', CAPSLOCK_ON, false},
      {'x', 0, false},
  };
  for (const Case& c : cases) {
    sim::Reset();
    StartUp();
    sim::WriteFileBytes("match.tmp", "100\r\n1\r\naa bb\r\ncc\r\n");
    sim::PushKey(c.ch, 0x1F, c.state);  // seen by the first poll, after "aa"
    KeyLater();
    RunIntro();
    std::vector<int32_t> loops =
        c.skips ? std::vector<int32_t>{250, 0, 0, 0, 0} : std::vector<int32_t>{250, 250, 125000, 250, 125000};
    EXPECT_EQ(sim::BusyLoops(), loops) << c.ch;
    EXPECT_EQ(WaitedForAKey(), !c.skips) << c.ch;
    EXPECT_EQ(sim::RowText(0), "aa bb");
    EXPECT_EQ(sim::RowText(1), "cc");
    EXPECT_EQ(sim::ReadFileBytes("match.tmp"), " 3 \r\n");
  }
}

TEST_F(IntroTest, SDuringTheLastPieceStillRemovesTheClosingWait) {
  // One iteration costs 1 us: "aa" pauses 2.5 ms, the line 125 ms, "bb" 2.5 ms,
  // so "cc" pauses from 130 ms to 132.5 ms.
  sim::WriteFileBytes("match.tmp", "1000\r\n1\r\naa\r\nbb cc\r\n");
  sim::At(131, [] { sim::PushKey('s', 0x1F); });
  KeyLater();
  RunIntro();
  EXPECT_EQ(sim::BusyLoops(), (std::vector<int32_t>{2500, 125000, 2500, 2500, 0}));
  EXPECT_FALSE(WaitedForAKey());
  EXPECT_EQ(sim::ReadFileBytes("match.tmp"), " 3 \r\n");
}

TEST_F(IntroTest, EachPollTakesOneKeyAndALeftoverKeyEndsTheClosingWait) {
  sim::WriteFileBytes("match.tmp", "0\r\n0\r\na\r\n");
  sim::PushKey('x', 0x2D);
  sim::PushKey('y', 0x15);  // its press waits for the closing wait
  RunIntro();               // would hang without a key for the wait
  EXPECT_EQ(sim::PendingEvents(), 1u);
}

// A script that cannot be opened shows nothing and is left as it was; the
// closing wait still lets the media play until a key.
TEST_F(IntroTest, AScriptThatCannotBeOpenedIsLeftAloneAndNothingIsShown) {
  enum State { Missing, Held, Folder };
  for (State state : {Missing, Held, Folder}) {
    sim::Reset();
    StartUp();
    if (state == Held) {
      sim::WriteFileBytes("match.tmp", "0\r\n0\r\nsecret\r\n");
      sim::HoldFile("match.tmp");
    }
    if (state == Folder) std::filesystem::create_directory("match.tmp");
    KeyLater();
    RunIntro();
    EXPECT_EQ(sim::RowText(0), "") << state;
    EXPECT_TRUE(sim::BusyLoops().empty()) << state;
    EXPECT_TRUE(WaitedForAKey()) << state;
    if (state == Missing) {
      EXPECT_FALSE(sim::FileExists("match.tmp"));
    }
    if (state == Held) {
      sim::ReleaseFile("match.tmp");
      EXPECT_EQ(sim::ReadFileBytes("match.tmp"), "0\r\n0\r\nsecret\r\n");
      std::filesystem::remove("match.tmp");
    }
    if (state == Folder) {
      EXPECT_TRUE(std::filesystem::is_directory("match.tmp"));
      std::filesystem::remove("match.tmp");
    }
  }
}

TEST_F(IntroTest, AScriptThatCannotBeRewrittenKeepsItsTextAndTheIntroEndsNormally) {
  sim::WriteFileBytes("match.tmp", "0\r\n0\r\nshown\r\n");
  sim::SetReadOnly("match.tmp", true);
  KeyLater();
  RunIntro();
  EXPECT_EQ(sim::RowText(0), "shown");
  EXPECT_EQ(sim::ReadFileBytes("match.tmp"), "0\r\n0\r\nshown\r\n");
  EXPECT_TRUE(WaitedForAKey());
}

// A read that fails ends the script's data where it fails. The row is written
// only over a script read to its end: written over one read in part, it would
// lose the unread rest.
TEST_F(IntroTest, AReadFailingPartWayEndsTheIntroAndTheScriptKeepsItsBytes) {
  std::vector<std::string> lines;
  std::string script = "0\r\n0\r\n";
  for (int i = 0; i < 20; ++i) {
    lines.push_back("line of the intro number " + std::to_string(i));
    script += lines.back() + "\r\n";
  }
  const long blocks = long(script.size() + 127) / 128;
  ASSERT_EQ(blocks, 5);
  struct Case {
    const char* what;
    std::string script;
    long failingRead;  // 0: none
    size_t fewestShown, mostShown;
  };
  // The encoding is decided first, by a look through the whole file on the same handle: its
  // reads are the first blocks + 1, and the text's own reads follow.
  const long look = blocks + 1;
  const Case cases[] = {
      {"the look at the only block", "0\r\n0\r\nsecret text\r\n", 1, 0, 0},
      {"the look's first block", script, 1, 0, 0},
      {"the look's last block", script, blocks, 0, 0},
      {"the look's read that would find the end", script, look, 0, 0},
      {"the text's only block", "0\r\n0\r\nsecret text\r\n", 3, 0, 0},
      {"the text's first block", script, look + 1, 0, 0},
      {"a middle block", script, look + 3, 8, 8},  // the ninth line starts in the second block
      {"the last block", script, look + blocks, 17, 17},
      {"the read that would find the end", script, look + blocks + 1, 20, 20},
      {"none", script, 0, 20, 20},
  };
  for (const Case& c : cases) {
    sim::Reset();
    StartUp();
    sim::WriteFileBytes("match.tmp", c.script);
    if (c.failingRead > 0)
      sim::InjectFault({.call = "ReadFile", .nth = c.failingRead, .error = ERROR_READ_FAULT});
    KeyLater();
    RunIntro();
    size_t shown = 0;
    while (shown < lines.size() && sim::RowText(int(shown)) == lines[shown]) ++shown;
    EXPECT_GE(shown, c.fewestShown) << c.what;
    EXPECT_LE(shown, c.mostShown) << c.what;
    EXPECT_EQ(sim::RowText(int(shown)), "") << c.what << ": a line cut by the failure is not shown";
    EXPECT_EQ(sim::ReadFileBytes("match.tmp"), c.failingRead > 0 ? c.script : " 21 \r\n") << c.what;
    EXPECT_TRUE(WaitedForAKey()) << c.what;
    EXPECT_EQ(sim::OpenFiles(), 0) << c.what;
  }
}

// Waiting where no key can ever come would hang the program and the media with
// it; everywhere else the closing wait stays, also with standard input from NUL.
// A key comes late in every case, so a wait that should not be shows.
TEST_F(IntroTest, TheClosingWaitIsLeftOutOnlyWhereNoKeyCanCome) {
  struct {
    const char* what;
    void (*world)();
    bool waits;
    const char* row;
  } cases[] = {
      {"no console at all", [] { sim::NoConsole(true); }, false, " 0 \r\n"},
      {"standard input from NUL", [] { sim::RedirectStdInput(true); }, true, " 2 \r\n"},
      {"Wine's Unix standard input from nothing", [] { sim::RedirectStdInputUnnamed(); }, false, " 2 \r\n"},
  };
  for (const auto& c : cases) {
    sim::Reset();
    c.world();
    StartUp();
    sim::WriteFileBytes("match.tmp", "0\r\n0\r\ntext\r\n");
    KeyLater();
    RunIntro();
    EXPECT_EQ(WaitedForAKey(), c.waits) << c.what;
    EXPECT_EQ(sim::NowMs(), c.waits ? 1000u : 0u) << c.what;
    EXPECT_EQ(sim::ReadFileBytes("match.tmp"), c.row) << c.what;
  }
}

TEST(BusyCountTest, CountsAreOneAndAQuarterTimesFactorTimesUnitsHalvesToEven) {
  struct Case {
    float factor;
    int32_t units, count;
  } cases[] = {
      {1.0f, 100000, 125000},
      {1.0f, 2, 2},  // 2.5
      {1.0f, 6, 8},  // 7.5
      {1.0f, 10, 12},
      {1.0f, -5, -6},  // -6.25
      {1.0f, -2, -2},  // -2.5
      {0.0f, 1000000, 0},
      {-1.0f, 4, -5},
      {0.1f, 100000, 12500},
      {1.0f, 1717986917, 2147483646},  // 2147483646.25
      {1.0f, 1717986918, INT32_MIN},   // 2147483647.5 goes to 2^31: out of range
      {1.0f, -1717986919, INT32_MIN},  // -2147483648.75
      {1.0f, INT32_MAX, INT32_MIN},
      {3e38f, 1, INT32_MIN},
      {std::numeric_limits<float>::infinity(), 1, INT32_MIN},
      {std::numeric_limits<float>::infinity(), 0, INT32_MIN},  // NaN
      {std::numeric_limits<float>::quiet_NaN(), 1, INT32_MIN},
      {std::numeric_limits<float>::denorm_min(), INT32_MAX, 0},
      // Needs 58 bits: double precision would round the exact 158334966.5000000xx down to the tie and
      // then to the even 158334966.
      {0x1.fffffep-3f, 506671923, 158334967},
  };
  for (const Case& c : cases) {
    DelayFactor = c.factor;
    EXPECT_EQ(BusyCount(c.units), c.count) << c.factor << " x " << c.units;
  }
  DelayFactor = 0.0f;
}

// Against an exact integer reckoning: factor = m x 2^e, so the count is
// 5 m units / 2^(2 - e), rounded halves to even.
TEST(BusyCountTest, CountsAreExactForManyFactors) {
  uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (uint32_t)(seed >> 33);
  };
  for (int i = 0; i < 20000; ++i) {
    int32_t mantissa = (int32_t)(next() % (1u << 24));
    int exponent = -40 + (int)(next() % 30);
    int32_t units = (int32_t)next() - (int32_t)(next() % 2 ? 0 : INT32_MAX / 2);
    float factor = std::ldexp((float)mantissa, exponent);
    __int128 numerator = (__int128)5 * mantissa * units;
    int shift = 2 - exponent;
    __int128 whole = numerator >> shift;  // floor
    __int128 rest = numerator - (whole << shift);
    __int128 half = (__int128)1 << (shift - 1);
    if (rest > half || (rest == half && (whole & 1))) whole += 1;
    int32_t expected = whole < INT32_MIN || whole > INT32_MAX ? INT32_MIN : (int32_t)whole;
    DelayFactor = factor;
    ASSERT_EQ(BusyCount(units), expected) << factor << " x " << units;
  }
  DelayFactor = 0.0f;
}

TEST_F(IntroTest, BusyDelayLogsItsCountAndFactorZeroMeansNoPause) {
  DelayFactor = 1.0f;
  for (int32_t units : {100000, 2, 6, 0, -3}) BusyDelay(units);
  DelayFactor = 0.0f;
  BusyDelay(100000);
  EXPECT_EQ(sim::BusyLoops(), (std::vector<int32_t>{125000, 2, 8, 0, -4, 0}));
}

}  // namespace

namespace {

const std::string Greeting =
    "Caf\xC3\xA9 Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x80\x93 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";

std::string Utf16Le(const std::string& ascii, const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  for (char16_t u : text) out += std::string{char(u & 0xFF), char(u >> 8)};
  return out;
}

}  // namespace

// Pace 2 and calibration 4: a piece pauses 2 x 4 x 1.25 = 10 iterations a character, and a
// line 500000. A mark before the pace line is no part of it, and a piece counts characters.
TEST_F(IntroTest, AUtf8OrUtf16ScriptShowsItsCharactersAndPausesForEachCharacter) {
  const std::vector<std::string> paced = {"busy 40", "poll",    "busy 50", "poll",       "busy 10",
                                          "poll",    "busy 60", "poll",    "busy 500000"};
  struct Case {
    const char* what;
    std::string script;
    std::string row;
    std::vector<std::string> trace;
  } cases[] = {
      {"UTF-8 with a mark",
       "\xEF\xBB\xBF"
       "2\r\n4\r\n" +
           Greeting + "\r\n",
       Greeting, paced},
      {"UTF-8 without one", "2\r\n4\r\n" + Greeting + "\r\n", Greeting, paced},
      {"UTF-16LE",
       Utf16Le("2\r\n4\r\n", u"Caf\u00e9 Gr\u00fc\u00dfe \u2013 \u041f\u0440\u0438\u0432\u0435\u0442\r\n"),
       Greeting, paced},
      // Code page 437 art is never valid UTF-8: its bytes stay cells of their own.
      {"OEM",
       "2\r\n4\r\n\xC9\xCD\xBB \xBA\r\n",
       "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x95\x91",
       {"busy 30", "poll", "busy 10", "poll", "busy 500000"}},
  };
  for (const Case& c : cases) {
    sim::Reset();
    StartUp();
    sim::WriteFileBytes("match.tmp", c.script);
    KeyLater();
    RunIntro();
    EXPECT_EQ(sim::ShownRow(0), c.row) << c.what;
    std::vector<std::string> trace = Trace();
    trace.resize(std::min(trace.size(), c.trace.size()));
    EXPECT_EQ(trace, c.trace) << c.what;
    EXPECT_EQ(sim::ReadFileBytes("match.tmp"), " 2 \r\n") << c.what;
  }
}

// A preview runs the same intro, key wait included, and leaves the script as it was.
TEST_F(IntroTest, APresentationWithoutTheRowLeavesTheScriptAndGivesTheRow) {
  const std::string script =
      "\xEF\xBB\xBF"
      "0\r\n0\r\none\r\ntwo\r\n";
  sim::WriteFileBytes("preview.txt", script);
  KeyLater();
  IntroRun run = PresentIntro(T("preview.txt"), false);
  EXPECT_TRUE(run.opened);
  EXPECT_TRUE(run.readWhole);
  EXPECT_EQ(run.row, 3);
  EXPECT_EQ(sim::ReadFileBytes("preview.txt"), script);
  EXPECT_EQ(ScreenRows()[1], "two");
  EXPECT_TRUE(WaitedForAKey());
  KeyLater(5000);
  EXPECT_FALSE(PresentIntro(T("missing.txt"), false).opened);
  EXPECT_FALSE(sim::FileExists("missing.txt"));
}
