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
  void TearDown() override {
    DelayFactor = 0.0f;
    SimTest::TearDown();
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
      {"k=\xFF\xFE\xFD", "k", "\xC3\xBF\xC3\xBE\xC3\xBD"},  // read in the legacy page 1252, as UTF-8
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
    std::string marker = "(second line of the script): ";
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

// ---- check

struct CheckCase {
  const char* what;
  std::string script;
  int32_t code;
  std::vector<std::string> says;
  std::vector<std::string> saysNot;
};

std::string Repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

Text CheckReport(const std::string& script, int32_t& code) {
  sim::WriteFileBytes("match.tmp", script);
  Text out;
  code = ScriptReport(T("match.tmp"), ReadScript(T("match.tmp")), 1e9L, out);
  return out;
}

TEST_F(IntrokitTest, CheckReportsWhatARunOfTheScriptWillDo) {
  std::string wide(81, 'w');
  std::string word(100, 'x');
  CheckCase cases[] = {
      {"sound",
       "5000\r\n6000\r\nTonight: the overture.\r\nPress s.\r\n",
       KitDone,
       {"Pace (line 1, \"5000\"): 5000 delay units", "Calibration (line 2, \"6000\"): 6000.",
        "Text lines: 2 (lines 3 to 4).",
        // 27 paused characters x 37,500,000 and two line pauses of 750,000,000, at 10^9 a second.
        "Estimated duration on this machine: 2.51 s of pauses (2512500000 busy-loop iterations",
        "The script is sound."},
       {"Warning", "Error"}},
      {"calibration 0", "5000\r\n0\r\nText\r\n", KitDone, {"no pauses, the text shows at once"}, {"Error"}},
      {"a line of exactly 80 columns",
       "1\r\n0\r\n" + std::string(80, 'w') + "\r\n",
       KitDone,
       {},
       {"Warning"}},
      {"wide lines",
       "1\r\n0\r\nshort\r\n" + wide + "\r\n" + wide + "\r\n",
       KitDone,
       {"Warning: lines wider than 80 columns wrap onto the next console row: lines 4, 5."},
       {}},
      {"full-width characters, two columns each",
       "1\r\n0\r\n" + Repeated("\u4E2D", 40) + "\r\n" + Repeated("\u4E2D", 40) + "x\r\n",
       KitDone,
       {"Warning: lines wider than 80 columns wrap onto the next console row: line 4."},
       {}},
      {"many wide lines",
       "1\r\n0\r\n" +
           [&] {
             std::string lines;
             for (int i = 0; i < 12; ++i) lines += wide + "\r\n";
             return lines;
           }(),
       KitDone,
       {"lines 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 and 2 more."},
       {}},
      {"a line feed inside a text line",
       "1\r\n0\r\nA\nB\r\n",
       KitDone,
       {"a line feed without a carriage return shows as a character", "line 3."},
       {}},
      // 1000 x 20000 x 1.25 iterations a character: 85 characters fit in 32 bits, 100 do not.
      {"a piece beyond the count range",
       "1000\r\n20000\r\nshort\r\nshort " + word + "\r\n",
       KitDone,
       {"pieces whose pause needs more than 2147483647 iterations lose it and show at once (words of more "
        "than 85 characters): line 4.",
        "there is no pause after lines 3 to 4."},
       {}},
      {"a product of pace and length past 32 bits",
       "1000000000\r\n1\r\nabc\r\na\r\n",
       KitDone,
       {"pieces whose pace x length is 0 or below in 32-bit arithmetic lose their pause: line 3."},
       {"line 4"}},
      // 2^30 x 4 is 2^32, which is 0 in 32 bits; a piece of no characters (between two delimiters)
      // has no pause to lose.
      {"a product of pace and length that wraps to exactly 0",
       "1073741824\r\n1\r\na  b - c\r\nabcd\r\n",
       KitDone,
       {"pieces whose pace x length is 0 or below in 32-bit arithmetic lose their pause: line 4."},
       {"line 3"}},
      {"a negative pace",
       "-5\r\n1\r\nab\r\n",
       KitDone,
       {"0 or below in 32-bit arithmetic", "Pace (line 1, \"-5\"): -5"},
       {}},
      {"a byte 26 inside the text",
       "1\r\n0\r\nA\r\n\x1A"
       "B\r\n",
       KitDone,
       {"Warning: a byte 26 (end of file) at line 4, column 1 ends the data; the bytes after it are never "
        "shown."},
       {"Error"}},
      {"a byte 26 inside a line",
       "1\r\n0\r\nA\r\nBC\x1A"
       "D\r\n",
       KitDone,
       {"a byte 26 (end of file) at line 4, column 3 ends the data"},
       {"Error"}},
      {"a byte 26 at the very end", "1\r\n0\r\nA\r\n\x1A", KitDone, {}, {"byte 26"}},
      // The text files read 128 bytes a block: a byte 26 that ends one is followed by the next.
      {"a byte 26 that ends a block, bytes after it",
       "1\r\n0\r\n" + std::string(121, 'A') + "\x1A" + "B",
       KitDone,
       {"a byte 26 (end of file) at line 3, column 122 ends the data"},
       {"Error"}},
      {"a byte 26 that ends a block and the file",
       "1\r\n0\r\n" + std::string(121, 'A') + "\x1A",
       KitDone,
       {},
       {"byte 26"}},
      // A line feed alone is part of its line, a character before the byte 26.
      {"a byte 26 after a line feed alone",
       "5\r\n1\r\nab\n\x1A"
       "xyz",
       -1,
       {"a byte 26 (end of file) at line 3, column 4 ends the data"},
       {}},
      {"a byte 26 at the start",
       "\x1A"
       "5\r\n",
       KitRefused,
       {"Error: a byte 26 (end of file) at line 1, column 1 ends the data before the text"},
       {}},
      {"a byte 26 after an empty line ended by a CR alone",
       "\r\x1A"
       "5\r\n",
       KitRefused,
       {"Error: a byte 26 (end of file) at line 2, column 1 ends the data before the text"},
       {}},
      {"a byte 26 inside the calibration line",
       "5\r\n1.25\x1A"
       "x",
       KitRefused,
       {"Error: a byte 26 (end of file) at line 2, column 5 ends the data before the text"},
       {}},
      {"a UTF-16 character whose low byte is 26",
       std::string("\xFF\xFE"
                   "5\0\r\0\n\0"
                   "1\0\r\0\n\0"
                   "\x1A\x4E\r\0\n\0",
                   20),
       KitDone,
       {"Text lines: 1 (line 3)."},
       {"byte 26"}},
      {"Unix line endings",
       "5000\n6000\nTonight.\n",
       KitRefused,
       {"Error: the pace or calibration line holds a line feed without a carriage return (Unix line endings)",
        "The script holds 1 error."},
       {"no calibration line", "no text lines"}},
      {"a line feed alone after the calibration line",
       "5000\r\n6000\nTonight.\r\n",
       KitRefused,
       {"Error: the pace or calibration line holds a line feed without a carriage return (Unix line "
        "endings)"},
       {"no text lines"}},
      {"a UTF-16 script",
       std::string("\xFF\xFE"
                   "5\0"
                   "0\0\r\0\n\0"
                   "1\0\r\0\n\0"
                   "T\0\r\0\n\0",
                   20),
       -1,  // the verdict on the rest belongs to the script's encoding
       {"Note: the script is UTF-16 (\"Unicode\" in Notepad)"},
       {"Unix line endings", "line feed"}},
      {"a UTF-16 big-endian script",
       std::string("\xFE\xFF"
                   "\0"
                   "5\0\r\0\n\0"
                   "1\0\r\0\n\0T\0\r\0\n",
                   20),
       KitRefused,
       {"Error: the script is UTF-16 big-endian", "save it as UTF-8", "The script holds 1 error."},
       {"\"Unicode\" in Notepad", "not a number", "Unix line endings"}},
      {"a byte 26 after letters of a UTF-8 script",
       "5000\r\n6000\r\nGr\xC3\xBC\xC3\x9F"
       "e\x1A"
       "after\r\n",
       KitDone,
       {"Warning: a byte 26 (end of file) at line 3, column 6 ends the data"},
       {}},
      {"a byte 26 before the text",
       "5000\r\n6000\r\n\x1ATonight.\r\n",
       KitRefused,
       {"Error: a byte 26 (end of file) at line 3, column 1 ends the data before the text",
        "The script holds 1 error."},
       {"no text lines"}},
      {"no calibration line", "5000\r\n", KitRefused, {"Error: there is no calibration line (line 2)"}, {}},
      {"an empty script",
       "",
       KitRefused,
       {"Text lines: none.", "Error: the file is empty, so the script shows nothing."},
       {"calibration line"}},
      {"a script that a run consumed",
       " 7 \r\n",
       KitRefused,
       {"Error: this file holds only a row number: a run consumed it, copy the script in again."},
       {"no calibration line", "not a number"}},
      {"a pace line that is a word",
       "fast\r\n6000\r\nText\r\n",
       KitRefused,
       {"Error: the pace line (line 1, \"fast\") is not a number, so it reads as 0"},
       {}},
      {"decimal commas",
       "0,75\r\n17309,729\r\nText\r\n",
       KitRefused,
       {"Error: the pace line (line 1, \"0,75\") holds a comma, and the programs read the number only up to "
        "it, as 0: write a point for a decimal comma, \"0.75\", and no thousands separator.",
        "Error: the calibration line (line 2, \"17309,729\") holds a comma, and the programs read the number "
        "only up to it, as 17309: write a point for a decimal comma, \"17309.729\"",
        "The script holds 2 errors."},
       {"not a number"}},
      {"no text lines",
       "5000\r\n6000\r\n",
       KitRefused,
       {"Error: there are no text lines (line 3 on), so the script shows nothing."},
       {}},
      {"text where the calibration belongs",
       "5000\r\nTonight.\r\nMore.\r\n",
       KitRefused,
       {"Error: the calibration line (line 2, \"Tonight.\") is not a number", "Text lines: 1 (line 3)."},
       {}},
  };
  for (const CheckCase& c : cases) {
    int32_t code = -1;
    std::string report = S(CheckReport(c.script, code));
    if (c.code >= 0) {
      EXPECT_EQ(code, c.code) << c.what << "\n" << report;
    }
    for (const std::string& part : c.says)
      EXPECT_NE(report.find(part), std::string::npos) << c.what << "\n" << report;
    for (const std::string& part : c.saysNot)
      EXPECT_EQ(report.find(part), std::string::npos) << c.what << "\n" << report;
  }
}

// The figures of the report are the ones the intro itself reaches with this script.
TEST_F(IntrokitTest, CheckCountsThePausesThatTheIntroRuns) {
  auto counted = [](const std::string& script, int32_t lines) {
    sim::Reset();
    sim::WriteFileBytes("match.tmp", script);
    ScriptFacts facts = ReadScript(T("match.tmp"));
    sim::NoConsole(true);  // no closing key wait
    StartUp();
    RunIntro();
    long double iterations = 0;
    for (int32_t count : sim::BusyLoops())
      if (count > 0) iterations += count;
    EXPECT_EQ(facts.lines, lines) << script;
    EXPECT_EQ(facts.iterations, iterations) << script;
    return facts;
  };
  ScriptFacts facts = counted("7\r\n3.5\r\nOne two-three  four\r\n\r\n-x- y\r\n", 5);
  EXPECT_EQ(facts.pace, 7);
  EXPECT_EQ(facts.calibration, 3.5f);
  // A piece pauses by its characters, not by its bytes.
  EXPECT_EQ(counted("1\r\n1\r\n\xC3\xA9\xC3\xA9\r\n", 3).iterations,
            counted("1\r\n1\r\nab\r\n", 3).iterations);
}

TEST_F(IntrokitTest, CheckAndSettingsLeaveTheirFilesAsTheyAre) {
  std::string script = "5\r\n0\r\nText\r\n";
  sim::WriteFileBytes("match.tmp", script);
  Text out, message;
  const char* check[] = {"introkit", "check"};
  EXPECT_EQ(RunKit(2, check, out, message), KitDone) << S(out);
  EXPECT_EQ(sim::ReadFileBytes("match.tmp"), script);
  int opens = 0;
  for (const std::string& args : ArgsOf("CreateFileA")) opens += args.rfind("match.tmp|", 0) == 0;
  EXPECT_EQ(opens, 1) << "check reads the script once, through the text files";

  const char* missing[] = {"introkit", "check", "other.tmp"};
  EXPECT_EQ(RunKit(3, missing, out, message), KitRefused);
  EXPECT_TRUE(Has(out, "Error: \"other.tmp\" cannot be opened")) << S(out);
  EXPECT_FALSE(sim::FileExists("other.tmp"));

  const char* settings[] = {"introkit", "settings"};
  EXPECT_EQ(RunKit(2, settings, out, message), KitRefused);
  EXPECT_TRUE(Has(out, "Error: \"..\\orv.cnf\" cannot be opened")) << S(out);
  EXPECT_FALSE(sim::FileExists("../orv.cnf"));
}

// ---- settings

TEST_F(IntrokitTest, SettingsShowsTheWinningLinesAndTheNearMisses) {
  std::string scrambledReal = S(ScrambleText(T("RealPlayerPath=C:\\R\\realplay.exe"), 1));
  std::string garbled = S(ScrambleText(T("\x01\x02=x"), 1));
  std::string toDelete = S(ScrambleText(T("a\x7F=x"), 1));
  std::string ownLineFeed = S(ScrambleText(T("k=\ty"), 1));  // holds a line feed, which stays inside
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> says;
    std::vector<std::string> saysNot;
    int32_t code = KitDone;
  } cases[] = {
      {"a scrambled line wins, shown plain",
       "other=1\r\n" + scrambledReal + "\r\nWINAMPPATH=C:\\W\\winamp.exe\r\n",
       {"RealPlayerPath: line 2 wins (scrambled, reads \"RealPlayerPath=C:\\R\\realplay.exe\"); the value is "
        "\"C:\\R\\realplay.exe\".",
        "WinAmpPath: line 3 wins (reads \"WINAMPPATH=C:\\W\\winamp.exe\"); the value is "
        "\"C:\\W\\winamp.exe\"."},
       {"Warning", "Note"}},
      {"no line, and an empty value",
       "WinAmpPath=\r\n",
       {"RealPlayerPath: no line sets it, so launcher starts mplayer in its place.",
        "WinAmpPath: line 1 wins (reads \"WinAmpPath=\"), but its value is empty"},
       {}},
      {"a blank before the \"=\" and a tab before the key",
       "WinAmpPath =C:\\a.exe\r\n\tRealPlayerPath=C:\\b.exe\r\n",
       {"Warning: line 1 (\"WinAmpPath =C:\\a.exe\") does not set WinAmpPath: the \"=\" must follow the key "
        "at "
        "once",
        "Warning: line 2 (\"<9>RealPlayerPath=C:\\b.exe\") does not set RealPlayerPath"},
       {}},
      {"misspelt keys",
       "WinAmpPth=C:\\a.exe\r\n RealPlayrePath=C:\\b.exe\r\nWinAmp=C:\\c.exe\r\nPath=x\r\n",
       {"line 1 (\"WinAmpPth=C:\\a.exe\") does not set WinAmpPath: \"WinAmpPth\" is not the key "
        "\"WinAmpPath\".",
        "line 2 (\"RealPlayrePath=C:\\b.exe\") does not set RealPlayerPath",
        "Warning: line 3 (\"WinAmp=C:\\c.exe\") does not set WinAmpPath: \"WinAmp\" is only the start of the "
        "key \"WinAmpPath\"."},
       {"line 4", "RealPlayerPath: \"WinAmp\""}},
      {"a colon in place of the \"=\"",
       "WinAmpPath:C:\\a.exe\r\nRealPlayerPath : C:\\b.exe\r\nother:WinAmpPath=C:\\c.exe\r\n",
       {"Warning: line 1 (\"WinAmpPath:C:\\a.exe\") does not set WinAmpPath: the key must be followed by "
        "\"=\", "
        "not by \":\".",
        "Warning: line 2 (\"RealPlayerPath : C:\\b.exe\") does not set RealPlayerPath: the key must be"},
       {"line 3"}},
      {"lines switched off by a \"#\", and a comment",
       "# The players:\r\n#RealPlayerPath=C:\\Real\\realplay.exe\r\n  # WinAmpPath=C:\\w.exe\r\n",
       {"Note: line 2 (\"#RealPlayerPath=C:\\Real\\realplay.exe\") is switched off by the \"#\" in front",
        "Note: line 3 (\"# WinAmpPath=C:\\w.exe\") is switched off"},
       {"Warning", "line 1"}},
      {"Unix line endings",
       "other=1\nWinAmpPath=C:\\a.exe\nRealPlayerPath=C:\\b.exe\n",
       {"Error: a line feed without a carriage return (Unix line endings) stands in line 1: launcher ends a "
        "line only at CR LF or CR",
        "The settings file holds 1 error."},
       {},
       KitRefused},
      {"a scrambled line that holds a line feed of its own",
       ownLineFeed + "\r\n",
       {},
       {"Unix line endings", "Warning", "Error"}},
      {"a UTF-8 byte-order mark",
       "\xEF\xBB\xBFother=1\r\nWinAmpPath=C:\\a.exe\r\n",
       {"Note: the file begins with a UTF-8 byte-order mark"},
       {"Warning", "Error"}},
      {"UTF-16",
       std::string("\xFF\xFEW\0=\0x\0\r\0\n\0", 12),
       {"Error: the file is UTF-16 (\"Unicode\" in Notepad), and launcher reads no key from it",
        "The settings file holds 1 error."},
       {"Unix line endings"},
       KitRefused},
      {"a scrambled line that unscrambles to control characters",
       garbled + "\r\n",
       {"Warning: line 1 (\"<1><2>=x\") is scrambled and unscrambles to control characters"},
       {}},
      {"a scrambled line that unscrambles to DEL",
       toDelete + "\r\n",
       {"Warning: line 1 (\"a<127>=x\") is scrambled and unscrambles to control characters"},
       {}},
      {"near misses at their edges",
       "WinAmPth=x\r\nWniAmpPaht=x\r\nWinAmpPath\t=x\r\nwi=x\r\n",
       {"line 1 (\"WinAmPth=x\") does not set WinAmpPath: \"WinAmPth\" is not the key",
        "line 2 (\"WniAmpPaht=x\") does not set WinAmpPath: \"WniAmpPaht\" is not the key",
        "line 3 (\"WinAmpPath<9>=x\") does not set WinAmpPath: the \"=\" must follow the key at once"},
       {"line 4"}},
      {"a UTF-16 big-endian mark",
       std::string("\xFE\xFF\0W\0=\0x\0\r\0\n", 12),
       {"Error: the file is UTF-16 (\"Unicode\" in Notepad), and launcher reads no key from it"},
       {},
       KitRefused},
      {"a value with blanks and no quotes",
       "WinAmpPath=C:\\Program Files\\Winamp\\winamp.exe\r\nRealPlayerPath=\"C:\\Real Player\\r.exe\"\r\n",
       {"Warning: the value of WinAmpPath (line 1) holds blanks and no quotes",
        "WinAmpPath=\"C:\\Program Files\\Winamp\\winamp.exe\"."},
       {"the value of RealPlayerPath"}},
      {"a value with blanks that names an existing file",
       "WinAmpPath=..\\My Tools\\amp.exe\r\n",
       {"Note: the value of WinAmpPath (line 1) holds blanks and names an existing file, so launcher sets it "
        "in "
        "double quotes."},
       {"Warning"}},
      {"a later line for the same key",
       "WinAmpPath=C:\\a.exe\r\nwinamppath=C:\\b.exe\r\n",
       {"Note: line 2 (\"winamppath=C:\\b.exe\") sets WinAmpPath too, but line 1 comes first and wins."},
       {}},
  };
  sim::WriteFileBytes("../My Tools/amp.exe", "MZ");
  for (const Case& c : cases) {
    sim::WriteFileBytes("../orv.cnf", c.file);
    Text out;
    EXPECT_EQ(SettingsReport(T("..\\orv.cnf"), out), c.code) << c.what << "\n" << S(out);
    std::string report = S(out);
    for (const std::string& part : c.says)
      EXPECT_NE(report.find(part), std::string::npos) << c.what << "\n" << report;
    for (const std::string& part : c.saysNot)
      EXPECT_EQ(report.find(part), std::string::npos) << c.what << "\n" << report;
    // The value shown is the one the lookup gives.
    for (const char* key : {"RealPlayerPath", "WinAmpPath"}) {
      std::string value = S(GetSetting(T("..\\orv.cnf"), T(key)));
      if (!value.empty()) {
        EXPECT_NE(report.find(std::string(key) + ": line"), std::string::npos) << c.what;
        EXPECT_NE(report.find("the value is \"" + value + "\"."), std::string::npos) << c.what << "\n"
                                                                                     << report;
      }
    }
  }
}

// settings reads launcher's own rows: every row's key, in the rows' order.
TEST_F(IntrokitTest, SettingsNamesTheKeyOfEveryPlayerRow) {
  sim::WriteFileBytes("../orv.cnf", "other=1\r\n");
  Text out;
  ASSERT_EQ(SettingsReport(T("..\\orv.cnf"), out), KitDone);
  size_t previous = 0;
  for (const PlayerRow& row : PlayerTable) {
    ASSERT_NE(row.settingsKey, nullptr);
    size_t at = S(out).find(std::string(row.settingsKey) + ": no line sets it");
    EXPECT_NE(at, std::string::npos) << row.settingsKey << "\n" << S(out);
    EXPECT_GT(at, previous);
    previous = at;
  }
}

// ---- Lines that fit the console

// A console 80 columns wide shows each line on one row: 79 characters, so that the line end
// does not come after the row has wrapped by itself.
TEST_F(IntrokitTest, EveryLineIntrokitPrintsFitsAnEightyColumnConsole) {
  std::string longValue = "C:\\Program Files (x86)\\Some Vendor\\A Rather Long Folder Name\\player.exe";
  sim::WriteFileBytes("../orv.cnf", "WinAmpPath =" + longValue + "\r\nWinAmpPth=" + longValue +
                                        "\r\nWinAmpPath=" + longValue + "\r\n#RealPlayerPath=" + longValue +
                                        "\r\nRealPlayerPath=" + std::string(120, 'r') +
                                        "\r\nWinAmp:x\nmore\r\n");
  sim::WriteFileBytes("unix.cnf", "\xFF\xFEW\0=\0x\0\r\0\n\0");
  std::string lines;
  // Every piece beyond the count range, so that check measures nothing.
  for (int i = 0; i < 12; ++i) lines += std::string(181, 'x') + "\r\n";
  sim::WriteFileBytes("wide.tmp", "1000\r\n20000\r\n" + lines + "\x1A" + "after");
  sim::WriteFileBytes("unix.tmp", "5,000\n" + std::string(150, '6') + "\nTonight.\n");
  sim::WriteFileBytes("consumed.tmp", " 7 \r\n");
  sim::WriteFileBytes("calibration.tmp", "5000\r\n" + std::string(120, 'c') + "\r\n");
  sim::WriteFileBytes("wrapped.tmp", "-5\r\n0\r\na b\r\n");
  std::string longArgument(200, 'z');
  std::vector<std::vector<const char*>> runs = {
      {"introkit"},
      {"introkit", "--help"},
      {"introkit", longArgument.c_str()},
      {"introkit", "scramble"},
      {"introkit", "scramble", "k=a\taa"},
      {"introkit", "scramble", "_k=v"},
      {"introkit", "calibrate", "0", "40"},
      {"introkit", "calibrate", "1000", "fast"},
      {"introkit", "check", "a", "b"},
      {"introkit", "check", "missing.tmp"},
      {"introkit", "check", "wide.tmp"},
      {"introkit", "check", "unix.tmp"},
      {"introkit", "check", "consumed.tmp"},
      {"introkit", "check", "calibration.tmp"},
      {"introkit", "check", "wrapped.tmp"},
      {"introkit", "settings"},
      {"introkit", "settings", "unix.cnf"},
      {"introkit", "settings", "missing.cnf"},
      {"introkit", "settings", "a", "b"},
  };
  for (const std::vector<const char*>& run : runs) {
    Text out, message;
    RunKit((int32_t)run.size(), run.data(), out, message);
    EXPECT_FALSE(out.Empty() && message.Empty()) << run.back();
    for (const Text* text : {&out, &message})
      for (const std::string& line : LinesOf(*text)) {
        EXPECT_LE(line.size(), 79u) << run.back() << "\n" << line;
        // A control byte would move the cursor on its own.
        for (char c : line) EXPECT_GE((unsigned char)c, 32u) << run.back() << "\n" << line;
      }
  }
  // The duration, as check gives it where it measures.
  sim::WriteFileBytes("sound.tmp", "5000\r\n6000\r\nTonight: the overture.\r\n");
  Text sound;
  ScriptReport(T("sound.tmp"), ReadScript(T("sound.tmp")), 2.2e9L, sound);
  for (const std::string& line : LinesOf(Fitted(sound))) EXPECT_LE(line.size(), 79u) << line;
  // calibrate's report as RunKit fits it, without the measurement, which the simulated clock
  // would take for a hang.
  struct Calibration {
    int32_t pace;
    long double cps, rate;
  } calibrations[] = {{1000, 40, 2.2e9L}, {10, 40, 3e9L}, {1000, 0.1L, 1e9L}, {7, 0.01L, 1e15L}};
  for (const Calibration& c : calibrations)
    for (const std::string& line : LinesOf(Fitted(CalibrationReport(c.pace, c.cps, c.rate))))
      EXPECT_LE(line.size(), 79u) << line;
}

// Under the usage lines each command's help starts with its name, and every row it takes after
// that stands under the help column, so that no command's text reads as another's.
TEST_F(IntrokitTest, EachCommandsHelpContinuesUnderTheHelpColumn) {
  std::vector<std::string> lines = LinesOf(KitUsageText());
  const std::string column(13, ' ');
  size_t commands = 0;
  for (const std::string& line : lines) {
    if (line.empty() || line.rfind("usage: ", 0) == 0 || line.rfind("       introkit ", 0) == 0) continue;
    bool named = line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ';
    commands += named;
    EXPECT_TRUE(named || line.rfind(column, 0) == 0) << line;
  }
  EXPECT_EQ(commands, 6u);
}

// Console cells of a row as introkit's output shows it: valid UTF-8 as characters, a CJK
// ideograph (lead bytes E4 to E9) in two; any other row byte for byte.
size_t CellsOf(const std::string& row) {
  if (!IsUtf8(row.data(), row.size())) return row.size();
  size_t cells = 0;
  for (unsigned char c : row) cells += (c & 0xC0) == 0x80 ? 0 : c >= 0xE4 && c <= 0xE9 ? 2 : 1;
  return cells;
}

// Breaking and cutting keep every character whole and count a row's width in cells.
TEST_F(IntrokitTest, ALineIsBrokenAndCutBetweenWholeCharactersByItsCells) {
  const std::string zhe = "\xD0\x96", e = "\xC3\xA9", yi = "\xE4\xB8\x80";
  auto times = [](const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
  };
  sim::WriteFileBytes("../orv.cnf", "WinAmpPath=C:\\" + times(zhe, 60) + "\\winamp.exe\r\n");
  sim::WriteFileBytes("pace.tmp", "a" + times(e, 60) + "\r\n0\r\ntext\r\n");
  struct Case {
    const char* what;
    std::string text;
    size_t rows;
  } cases[] = {
      {"introkit settings", S(Fitted([] {
         Text out;
         SettingsReport(T("..\\orv.cnf"), out);
         return out;
       }())),
       0},
      {"introkit check",
       [] {
         Text out;
         ScriptFigures(T("pace.tmp"), ReadScript(T("pace.tmp")), 0, out);
         return S(Fitted(out));
       }(),
       0},
      {"two-byte letters", S(FittedLine(T(times(zhe, 100)), 2)), 2},
      {"full-width characters", S(FittedLine(T(times(yi, 100)), 2)), 3},  // 39 a row, then 38
      {"a full-width one after 78 cells", S(FittedLine(T(std::string(78, 'x') + yi + "x"), 2)), 2},
      {"OEM bytes, a cell each", S(FittedLine(T(std::string(100, '\x82')), 2)), 2},
      {"exactly the row's cells", S(FittedLine(T(std::string(79, 'x')), 2)), 1},
      // An indent that leaves no room for a full-width character still lets every row take one.
      {"full-width characters after a wide indent", S(FittedLine(T(times(yi, 50)), 78)), 0},
      // The blank at the indent's end is no place to break: it would leave the row empty.
      {"a blank at the indent", S(FittedLine(T("ab " + std::string(100, 'x')), 2)), 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = LinesOf(T(c.text));
    if (c.rows) {
      EXPECT_EQ(rows.size(), c.rows) << c.what << "\n" << c.text;
    }
    for (const std::string& row : rows) {
      if (c.text.find('\x82') == std::string::npos) {
        EXPECT_TRUE(IsUtf8(row.data(), row.size())) << c.what << "\n" << row;
      }
      EXPECT_LE(CellsOf(row), 79u) << c.what << "\n" << row;
    }
  }
  EXPECT_EQ(LinesOf(FittedLine(T(std::string(78, 'x') + yi + "x"), 2))[0], std::string(78, 'x'));
  EXPECT_EQ(LinesOf(FittedLine(T(std::string(100, '\x82')), 2))[0].size(), 79u);
  EXPECT_EQ(LinesOf(FittedLine(T("ab " + std::string(100, 'x')), 2))[0], "ab " + std::string(76, 'x'));
  // A quoted text stops after 100 whole characters.
  EXPECT_EQ(S(Quoted(T(times(e, 150)))), "\"" + times(e, 100) + "...\"");
  EXPECT_EQ(S(Quoted(T(times(e, 100)))), "\"" + times(e, 100) + "\"");
  EXPECT_EQ(S(Quoted(T(std::string(101, '\x82')))), "\"" + std::string(100, '\x82') + "...\"");
}

TEST_F(IntrokitTest, ALongLineBreaksAtBlanksAndComesBackWholeWithoutItsIndents) {
  std::string line =
      "Warning: the value of WinAmpPath (line 5) holds blanks and no quotes, and names no file "
      "here, so launcher uses it as written: " +
      std::string(90, 'p') + " end.";
  std::vector<std::string> rows = LinesOf(Fitted(T(line)));
  ASSERT_GE(rows.size(), 3u);
  std::string joined = rows[0];
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].substr(0, 2), "  ");
    EXPECT_NE(rows[i][2], ' ');
    EXPECT_LE(rows[i].size(), 79u);
    // A row cut inside the run of p continues it without a blank.
    joined += (rows[i - 1].back() == 'p' && rows[i][2] == 'p' ? "" : " ") + rows[i].substr(2);
  }
  EXPECT_EQ(joined, line);
  EXPECT_EQ(S(Fitted(T("short\r\n\r\nlines"))), "short\r\n\r\nlines");
}

}  // namespace

namespace {

// UTF-16LE with its mark, of an ASCII text.
std::string Utf16Of(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

}  // namespace

TEST_F(IntrokitTest, CheckNamesTheEncodingAndWarnsOfAnsiLettersInAnOemScript) {
  const std::string ansi = "Warning: letters inside words are bytes 0xC0 to 0xFF";
  struct Case {
    const char* what;
    std::string script;
    std::string encoding;
    bool warned;
  } cases[] = {
      {"a UTF-8 mark",
       "\xEF\xBB\xBF"
       "5000\r\n6000\r\nGr\xC3\xBC\xC3\x9F"
       "e\r\n",
       "Encoding: UTF-8 (byte-order mark), shown as characters.", false},
      {"valid UTF-8",
       "5000\r\n6000\r\nGr\xC3\xBC\xC3\x9F"
       "e\r\n",
       "Encoding: UTF-8 (the text is valid UTF-8), shown as characters.", false},
      {"UTF-16", Utf16Of("5000\r\n6000\r\nx\r\n"), "Encoding: UTF-16 (byte-order mark), shown as characters.",
       false},
      {"code page 437 art", "5000\r\n6000\r\n\xC9\xCD\xBB\r\n",
       "Encoding: OEM code page, each byte shown as the console's glyph for it.", false},
      {"ANSI letters",
       "5000\r\n6000\r\nCaf\xE9 Gr\xFC\xDF"
       "e\r\n",
       "Encoding: OEM code page, each byte shown as the console's glyph for it.", true},
  };
  for (const Case& c : cases) {
    int32_t code = -1;
    std::string report = S(CheckReport(c.script, code));
    EXPECT_NE(report.find(c.encoding), std::string::npos) << c.what << "\n" << report;
    EXPECT_EQ(report.find(ansi) != std::string::npos, c.warned) << c.what << "\n" << report;
    // The mark is no part of the pace line.
    EXPECT_NE(report.find(": 5000 delay units"), std::string::npos) << c.what << "\n" << report;
    EXPECT_EQ(code, KitDone) << c.what << "\n" << report;
  }
}

TEST_F(IntrokitTest, ShowRunsTheIntroAndLeavesTheScriptAsItWas) {
  const std::string script =
      "\xEF\xBB\xBF"
      "0\r\n0\r\nGr\xC3\xBC\xC3\x9F"
      "e\r\nzwei\r\n";
  sim::WriteFileBytes("preview.tmp", script);
  sim::WriteFileBytes("match.tmp", "0\r\n0\r\nthe default\r\n");
  sim::At(1000, [] { sim::PushKey('x', 0x2D); });
  SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), 0x2F);  // the console's own colours
  Text out, message;
  const char* show[] = {"introkit", "show", "preview.tmp"};
  EXPECT_EQ(RunKit(3, show, out, message), KitDone) << S(message);
  EXPECT_EQ(sim::ShownRow(0),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(sim::CellAt(0, 1).attr, 0x1E);  // the programs' colours
  EXPECT_EQ(sim::TextAttribute(), 0x2F) << "introkit's own lines come in the console's colours";
  EXPECT_EQ(sim::ReadFileBytes("preview.tmp"), script);
  EXPECT_EQ(S(out), "A run would replace the script with row 3; this file is left as it was.\r\n");
  EXPECT_FALSE(sim::Sleeps().empty());  // the closing key wait

  sim::At(3000, [] { sim::PushKey('x', 0x2D); });
  const char* byDefault[] = {"introkit", "show"};
  EXPECT_EQ(RunKit(2, byDefault, out, message), KitDone) << S(message);
  EXPECT_EQ(sim::ReadFileBytes("match.tmp"), "0\r\n0\r\nthe default\r\n");

  const char* missing[] = {"introkit", "show", "missing.tmp"};
  EXPECT_EQ(RunKit(3, missing, out, message), KitRefused);
  EXPECT_NE(S(out).find("\"missing.tmp\" cannot be opened"), std::string::npos) << S(out);
  EXPECT_FALSE(sim::FileExists("missing.tmp"));
  // A message of two rows goes on indented on the second, as every other message of introkit.
  std::vector<std::string> rows = LinesOf(out);
  ASSERT_EQ(rows.size(), 2u) << S(out);
  EXPECT_EQ(rows[1].rfind("  ", 0), 0u) << S(out);
  const char* two[] = {"introkit", "show", "a", "b"};
  EXPECT_EQ(RunKit(4, two, out, message), KitUsage);
}

namespace {

// The programs' code page is UTF-8, the console's is not: on the console a value with an accent
// and a quoted line of an OEM script both show their own letters; into a file every byte goes as
// it is, a stored line's above all.
TEST_F(IntrokitTest, WhatIntrokitPrintsShowsItsLettersOnAConsoleAndGoesIntoAFileByteForByte) {
  sim::SetCodePages(CP_UTF8, 1252, 437);
  const std::string text =
      "\"C:\\M\u00FAsica\" \u4E2D \U0001F3B5\r\n"
      "\"\xC9\xCD\xBB\"\r\n"
      "next";
  WriteOutput(STD_OUTPUT_HANDLE, T(text));
  EXPECT_EQ(sim::ShownRow(0), "\"C:\\M\u00FAsica\" \u4E2D \uFFFD");
  EXPECT_EQ(sim::ShownRow(1), "\"\u2554\u2550\u2557\"");
  EXPECT_EQ(sim::ShownRow(2), "next");
  EXPECT_EQ(sim::CountCalls("WriteFile"), 0);

  sim::RedirectStdOutput(true);
  sim::RedirectStdError(true);
  WriteOutput(STD_OUTPUT_HANDLE, T(text));
  WriteOutput(STD_ERROR_HANDLE, T("\xFF"));
  EXPECT_EQ(sim::RedirectedBytes(STD_OUTPUT_HANDLE), text);
  EXPECT_EQ(sim::RedirectedBytes(STD_ERROR_HANDLE), "\xFF");
}

}  // namespace
