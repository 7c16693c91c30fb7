// introkit: stored settings lines and the intro's calibration.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "introkit/kit.h"
#include "services/services.h"
#include "shared/shared.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

Text T(const std::string& bytes) {
  return Text(bytes.data(), bytes.size());
}
std::string S(const Text& text) {
  return std::string(text.Bytes(), text.Size());
}
bool Has(const Text& text, const std::string& part) {
  return S(text).find(part) != std::string::npos;
}

class IntrokitTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    StartUp();
    DelayFactor = 0.0f;
  }
};

// What introkit prints, followed by its line ending, is a line that the
// lookup reads back as the plain line.
TEST_F(IntrokitTest, AStoredLineIsReadBackByTheLookup) {
  struct Case {
    std::string line, key, value;
  } cases[] = {
      {"WinAmpPath=C:\\Program Files\\Winamp\\winamp.exe", "WinAmpPath",
       "C:\\Program Files\\Winamp\\winamp.exe"},
      {"  RealPlayerPath=\"D:\\real player\\realplay.exe\"  ", "realplayerpath",
       "\"D:\\real player\\realplay.exe\""},
      {"k=\ty", "k", "\ty"},  // its stored form holds a line feed, which stays inside the line
      {"k=\xFF\xFE\xFD", "k", "\xFF\xFE\xFD"},
  };
  for (const Case& c : cases) {
    Text stored, message;
    ASSERT_EQ(StoredForm(T(c.line), stored, message), KitDone) << c.line;
    EXPECT_TRUE(message.Empty());
    sim::WriteFileBytes("../orv.cnf", "other=1\r\n" + S(stored) + "\r\n");
    EXPECT_EQ(S(GetSetting(T("..\\orv.cnf"), T(c.key))), c.value) << c.line;
  }
}

TEST_F(IntrokitTest, StoredFormsThatTheLookupWouldCutAreRefused) {
  struct Case {
    std::string line, says;
  } cases[] = {
      {"k=a\taa", "byte 13 (carriage return)"},  // the tab gets the shift 4
      {"\x18", "byte 26 (end of file)"},
      {"_k=v", "begins with \"_\""},
  };
  for (const Case& c : cases) {
    Text stored, message;
    EXPECT_EQ(StoredForm(T(c.line), stored, message), KitRefused) << c.line;
    EXPECT_TRUE(stored.Empty());
    EXPECT_TRUE(Has(message, c.says)) << S(message);
  }
  // The remedy the message gives works for the first one.
  Text stored, message;
  EXPECT_EQ(StoredForm(T(" k=a\taa"), stored, message), KitDone);
}

TEST_F(IntrokitTest, ArgumentsAreCheckedBeforeAnythingRuns) {
  struct Case {
    std::vector<const char*> arguments;
    int32_t code;
  } cases[] = {
      {{"introkit"}, KitUsage},
      {{"introkit", "frobnicate"}, KitUsage},
      {{"introkit", "--help"}, KitDone},
      {{"introkit", "scramble"}, KitUsage},
      {{"introkit", "scramble", "k=v"}, KitDone},
      {{"introkit", "scramble", "k=C:\\Program", "Files\\x.exe"}, KitUsage},
      {{"introkit", "calibrate", "1000"}, KitUsage},
      {{"introkit", "calibrate", "0", "40"}, KitUsage},
      {{"introkit", "calibrate", "-5", "40"}, KitUsage},
      {{"introkit", "calibrate", "10.5", "40"}, KitUsage},
      {{"introkit", "calibrate", "2147483648", "40"}, KitUsage},
      {{"introkit", "calibrate", "1000", "0"}, KitUsage},
      {{"introkit", "calibrate", "1000", "fast"}, KitUsage},
      {{"introkit", "calibrate", "1000", "1e3"}, KitUsage},
      {{"introkit", "calibrate", "1000", "40", "extra"}, KitUsage},
      {{"introkit", "check", "a.tmp", "b.tmp"}, KitUsage},
      {{"introkit", "settings", "a.cnf", "b.cnf"}, KitUsage},
  };
  for (const Case& c : cases) {
    Text out, message;
    int32_t code = RunKit((int32_t)c.arguments.size(), c.arguments.data(), out, message);
    EXPECT_EQ(code, c.code) << c.arguments.size() << " " << c.arguments.back();
    EXPECT_EQ(code == KitUsage, Has(message, "usage: introkit")) << S(message);
    if (code == KitUsage) {
      EXPECT_TRUE(out.Empty());
    }
  }
  // Sound calibrate arguments, read without the measurement that follows them.
  struct Good {
    const char* pace;
    const char* cps;
    int32_t readPace;
  } good[] = {{"1000", "40", 1000}, {"1000", "12.5", 1000}, {"2147483647", "0.5", 2147483647}};
  for (const Good& c : good) {
    const char* arguments[] = {c.pace, c.cps};
    int32_t pace = 0;
    long double cps = 0;
    Text message;
    EXPECT_TRUE(ReadCalibrateArguments(2, arguments, pace, cps, message)) << S(message);
    EXPECT_EQ(pace, c.readPace);
  }
}

// The printed value, read back as the intro reads its second line, makes each
// character's pause last 1 / cps seconds at the measured rate.
TEST_F(IntrokitTest, TheCalibrationValueGivesTheAskedCharactersPerSecond) {
  struct Case {
    long double rate;
    int32_t pace;
    long double cps;
  } cases[] = {
      {1e9L, 1000, 40}, {8.65e8L, 5000, 25}, {3.2e9L, 100000, 12.5L},
      {2e8L, 1, 1000},  {5e9L, 20000, 40},   {1e9L, 2000000000, 10},
  };
  for (const Case& c : cases) {
    Text report = CalibrationReport(c.pace, c.cps, c.rate);
    std::string text = S(report);
    std::string marker = "(second line of \"match.tmp\"): ";
    size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos) << text;
    std::string value = text.substr(at + marker.size(), text.find("\r\n", at) - at - marker.size());
    DelayFactor = (float)ParseNumber(T(value));
    long double perCharacter = BusyCount(c.pace) / c.rate;
    EXPECT_NEAR((double)(perCharacter * c.cps), 1.0, 1e-6) << value;
    EXPECT_EQ(DelayFactor, (float)CalibrationValue(c.rate, c.pace, c.cps));
  }
  DelayFactor = 0.0f;
}

TEST_F(IntrokitTest, ALostPauseAfterEachLineIsReportedWithTheSmallestPaceThatKeepsIt) {
  // Pace 10 at 40 characters per second on a fast machine: 125,000 x 6,000,000 iterations.
  Text lost = CalibrationReport(10, 40, 3e9L);
  EXPECT_TRUE(Has(lost, "Warning: the pause after each line")) << S(lost);
  EXPECT_TRUE(Has(lost, "The smallest pace line that keeps it is 3493,")) << S(lost);
  Text kept = CalibrationReport(2000, 40, 1e9L);
  EXPECT_FALSE(Has(kept, "Warning")) << S(kept);
  EXPECT_TRUE(Has(kept, "Pause after each line: 1.25 s.")) << S(kept);

  struct Case {
    long double rate, cps;
  } cases[] = {{3e9L, 40}, {8.65e8L, 40}, {1e9L, 1}, {1e10L, 300}, {2e9L, 0.5L}, {1e6L, 1000}};
  for (const Case& c : cases) {
    int32_t smallest = SmallestPaceKeepingLinePause(c.rate, c.cps);
    ASSERT_GT(smallest, 0);
    EXPECT_TRUE(PaceKeepsLinePause(c.rate, smallest, c.cps));
    if (smallest > 1) {
      EXPECT_FALSE(PaceKeepsLinePause(c.rate, smallest - 1, c.cps)) << smallest;
    }
  }
}

TEST_F(IntrokitTest, TheLongestWordThatKeepsItsPauseIsReported) {
  struct Case {
    int32_t pace;
    float value;
  } cases[] = {{1000, 17309.729f}, {10, 6e6f}, {3, 1e9f}, {2000000000, 1e-3f}, {1, 1.0f}};
  for (const Case& c : cases) {
    int32_t longest = LongestPausedWord(c.pace, c.value);
    if (longest > 0) {
      EXPECT_NE(BusyCountWith(c.value, c.pace * longest), INT32_MIN);
    }
    if ((int64_t)c.pace * (longest + 1) <= INT32_MAX) {
      EXPECT_EQ(BusyCountWith(c.value, c.pace * (longest + 1)), INT32_MIN) << c.pace << " " << longest;
    }
  }
  EXPECT_TRUE(Has(CalibrationReport(1000, 40, 1e9L), "Words of up to 85 characters keep their pause"));
  EXPECT_TRUE(Has(CalibrationReport(1000, 0.1L, 1e9L), "even one character's pause"));
}

TEST_F(IntrokitTest, CalibrationValuesArePrintedShortAndReadBackExactly) {
  struct Case {
    float value;
    std::string text;
  } cases[] = {
      {20000.0f, "20000"}, {0.1f, "0.1"},       {17309.729f, "17309.729"}, {6e6f, "6000000"},
      {1.5e20f, "1.5E20"}, {2.5e-7f, "2.5E-7"}, {0.00125f, "0.00125"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(CalibrationText(c.value)), c.text);
  for (float value : {3.4028235e38f, 1.17549435e-38f, 1.4e-45f, 123456.789f, 1.0f / 3.0f, 16777215.0f})
    EXPECT_EQ((float)ParseNumber(CalibrationText(value)), value) << value;
}

}  // namespace
