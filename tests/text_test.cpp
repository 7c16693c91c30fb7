// The Text value and the text operations, with their out-of-range results.
#include "services/text.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "services/numbers.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using TextTest = SimTest;

// ---- The value type.

TEST_F(TextTest, TextsHoldAnyBytesAndCompareByteForByte) {
  Text withZero("a\0b", 3);
  EXPECT_EQ(withZero.Size(), 3u);
  EXPECT_EQ(S(withZero), std::string("a\0b", 3));
  EXPECT_EQ(withZero.Bytes()[3], 0) << "always zero-terminated";

  EXPECT_TRUE(Text("abc") == Text("abc"));
  EXPECT_TRUE(Text("abc") != Text("ABC")) << "case matters";
  EXPECT_TRUE(Text("ab") != Text("abc"));
  EXPECT_TRUE(Text("a\0b", 3) != Text("a\0c", 3)) << "bytes after a zero count";
  EXPECT_TRUE(Text() == Text(""));
  EXPECT_TRUE(Text(nullptr) == Text());
}

TEST_F(TextTest, TheEmptyTextGoesToPlatformCallsAsNull) {
  EXPECT_EQ(Text().Arg(), nullptr);
  Text cleared("abc");
  cleared.Clear();
  EXPECT_EQ(cleared.Arg(), nullptr);
  EXPECT_STREQ(cleared.Bytes(), "");
  EXPECT_STREQ(Text("x").Arg(), "x");
}

TEST_F(TextTest, CopiesMovesAndJoinsAreIndependentValues) {
  Text a("hello");
  Text b(a);
  b.Append('!');
  EXPECT_EQ(S(a), "hello");
  EXPECT_EQ(S(b), "hello!");

  Text c = std::move(b);
  EXPECT_EQ(S(c), "hello!");
  EXPECT_TRUE(b.Empty());

  c = a;
  EXPECT_EQ(S(c), "hello");
  c = c;  // self-assignment keeps the text
  EXPECT_EQ(S(c), "hello");

  EXPECT_EQ(S(a + Text(" ") + a), "hello hello");
  a += a;  // appending a text to itself reads its bytes before they move
  EXPECT_EQ(S(a), "hellohello");
  for (int i = 0; i < 10; i++) a.Append(a.Bytes(), a.Size());
  EXPECT_EQ(a.Size(), 10u << 10);
  EXPECT_EQ(S(Mid(a, 5121, 10)), "hellohello");
  EXPECT_EQ(a.Bytes()[a.Size()], 0);

  Text d = std::move(a);  // a text on the heap hands its storage on
  EXPECT_EQ(d.Size(), 10u << 10);
  EXPECT_TRUE(a.Empty());
  c = std::move(d);
  EXPECT_EQ(S(Mid(c, 10231, 10)), "hellohello");
  EXPECT_TRUE(d.Empty());
  a = c;
  EXPECT_EQ(a, c);
}

TEST_F(TextTest, ATextBuiltByteByByteKeepsEveryByte) {
  Text big;
  std::string expected;
  for (int i = 0; i < 1 << 20; i++) {
    big.Append((char)(i * 7));
    expected.push_back((char)(i * 7));
  }
  EXPECT_EQ(S(big), expected);
  EXPECT_EQ(big.Bytes()[big.Size()], 0);
  big.Release();
  EXPECT_TRUE(big.Empty());
  EXPECT_EQ(big.Arg(), nullptr);
}

TEST_F(TextTest, AppendsOfEveryShortLengthKeepEveryByte) {
  std::string source;
  for (int i = 0; i < 64; i++) source.push_back((char)(i * 37 + 1));
  // 60 bytes and 44 or more move out of the text's own room onto the heap.
  for (size_t before : {0, 1, 7, 8, 60}) {
    for (size_t count = 0; count < source.size(); count++) {
      Text t(source.data(), before);
      t.Append(source.data() + 1, count);
      EXPECT_EQ(S(t), source.substr(0, before) + source.substr(1, count)) << before << " + " << count;
      EXPECT_EQ(t.Bytes()[t.Size()], 0);
    }
  }
}

TEST_F(TextTest, WhenMemoryRunsOutATextKeepsWhatItHad) {
  const std::string longer(Text::SmallCapacity + 1, 'x');  // too long for a text's own room
  Text kept("before");
  Text other(longer.data(), longer.size());
  sim::InjectFault({.call = "HeapAlloc", .fromThenOn = true});
  sim::InjectFault({.call = "HeapReAlloc", .fromThenOn = true});
  kept.Append(longer.data(), longer.size());
  EXPECT_EQ(S(kept), "before");
  kept = other;
  EXPECT_EQ(S(kept), "before") << "a failed assignment leaves the old value";
  EXPECT_TRUE(Text(longer.data(), longer.size()).Empty());
  EXPECT_TRUE(Text(other).Empty());
  EXPECT_EQ(S(Lower(other)), "");
  EXPECT_EQ(S(Text("new")), "new") << "a short text needs no memory from the heap";
  kept.Append('!');
  EXPECT_EQ(S(kept), "before!");
  sim::ClearFaults();
  kept.Append(longer.data(), longer.size());
  EXPECT_EQ(S(kept), "before!" + longer);
}

TEST_F(TextTest, WithoutAProcessHeapOnlyShortTextsHoldBytes) {
  sim::InjectFault({.call = "GetProcessHeap", .fromThenOn = true});
  const std::string room(Text::SmallCapacity, 'x');
  Text t("abc");
  t.Append('d');
  EXPECT_STREQ(t.Bytes(), "abcd");
  Text full(room.data(), room.size());
  EXPECT_EQ(S(full), room);
  full.Append('y');
  EXPECT_EQ(S(full), room) << "one byte more needs the heap";
  t.Release();
  EXPECT_TRUE(t.Empty());
  EXPECT_STREQ(t.Bytes(), "");
}

// A text's block goes back even where the heap cannot be asked for again.
TEST_F(TextTest, ATextsBlockGoesBackToTheHeapThatGaveIt) {
  const long held = sim::HeapBlocksHeld();
  const std::string longer(Text::SmallCapacity + 1, 'x');
  {
    Text t(longer.data(), longer.size());
    EXPECT_EQ(sim::HeapBlocksHeld(), held + 1);
    sim::InjectFault({.call = "GetProcessHeap", .fromThenOn = true});
  }
  sim::ClearFaults();
  EXPECT_EQ(sim::HeapBlocksHeld(), held);
}

// ---- Operations.

TEST_F(TextTest, LowerChangesAsciiAndCodePage437CapitalsOnly) {
  const std::pair<int, int> capitals[] = {{0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82},
                                          {0x99, 0x94}, {0x9A, 0x81}, {0xA5, 0xA4}};
  for (int b = 0; b < 256; b++) {
    int expected = b >= 'A' && b <= 'Z' ? b + 32 : b;
    for (auto [capital, small] : capitals) {
      if (b == capital) expected = small;
    }
    EXPECT_EQ(CodeAt(Lower(CharOf(b)), 1), expected) << "byte " << b;
  }
  EXPECT_EQ(S(Lower(T("\x8EXY\xC4\xE4"))), "\x84xy\xC4\xE4");
  EXPECT_EQ(S(Lower(T(std::string("A\0B", 3)))), std::string("a\0b", 3));
}

TEST_F(TextTest, FindAndFindAnyFollowTheirRulesInOrder) {
  struct Case {
    int32_t start;
    std::string text, pattern;
    int32_t find, findAny;
  };
  const Case cases[] = {
      {1, "abc", "", 1, 1},  // empty pattern gives start
      {3, "abc", "", 3, 3},
      {4, "abc", "", 0, 0},  // start beyond the end wins over the empty pattern
      {1, "", "", 0, 0},     // empty text wins over everything
      {1, "", "x", 0, 0},
      {0, "abc", "a", 0, 0},   // start 0
      {-1, "abc", "a", 0, 0},  // negative start is "too far"
      {1, "a.b", ".", 2, 2},
      {1, "aab", "ab", 2, 1},  // a failed partial match does not skip the real one
      {2, "abab", "ab", 3, 2},
      {1, "abc", "abcd", 0, 1},  // longer than the text
      {1, "xyzab", "ab", 4, 4},  // at the very end
      {1, "ab", "ba", 0, 1},
      {1, "one two-three", " -", 0, 4},
      {5, "one two-three", " -", 0, 8},
      {1, std::string("a\0b", 3), std::string("\0b", 2), 2, 2},
      {1, "ABC", "b", 0, 0},  // case matters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(c.start, T(c.text), T(c.pattern)), c.find)
        << c.start << " '" << c.text << "' '" << c.pattern;
    EXPECT_EQ(FindAny(c.start, T(c.text), T(c.pattern)), c.findAny)
        << c.start << " '" << c.text << "' '" << c.pattern;
  }
}

TEST_F(TextTest, MidAndRightTakeCountsAsUnsigned) {
  struct Case {
    std::string text;
    int32_t start, count;
    std::string mid;
  };
  const Case mids[] = {
      {"hello", 2, 3, "ell"}, {"hello", 4, 10, "lo"},
      {"hello", 6, 1, ""},    {"hello", 1, -1, "hello"},
      {"hello", 0, 2, ""},    {"hello", -1, 2, ""},
      {"hello", 3, 0, ""},    {"hello", 5, 1, "o"},
      {"", 1, 1, ""},         {"hello", 2, INT32_MIN, "ello"},
  };
  for (const Case& c : mids) {
    EXPECT_EQ(S(Mid(T(c.text), c.start, c.count)), c.mid) << c.text << " " << c.start << " " << c.count;
  }
  EXPECT_EQ(S(Mid(T("hello"), 3)), "llo");
  EXPECT_EQ(S(Mid(T("hello"), 9)), "");

  const std::pair<int32_t, std::string> rights[] = {{4, "ello"}, {5, "hello"},  {6, "hello"},
                                                    {0, ""},     {-1, "hello"}, {INT32_MIN, "hello"}};
  for (auto [n, expected] : rights) EXPECT_EQ(S(Right(T("hello"), n)), expected) << n;
  EXPECT_EQ(S(Right(T("abc"), 4)), "abc");
}

TEST_F(TextTest, TrimmingRemovesBlanksOnly) {
  const std::string cases[][3] = {
      // text, TrimLeft, TrimRight
      {"  a ", "a ", "  a"}, {"\ta ", "\ta ", "\ta"},      {"a\t", "a\t", "a\t"}, {"   ", "", ""},
      {"", "", ""},          {" \r\n ", "\r\n ", " \r\n"}, {"a b", "a b", "a b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S(TrimLeft(T(c[0]))), c[1]) << "'" << c[0] << "'";
    EXPECT_EQ(S(TrimRight(T(c[0]))), c[2]) << "'" << c[0] << "'";
  }
}

TEST_F(TextTest, CodesAndCharactersRoundTripWithOutOfRangeResults) {
  EXPECT_EQ(Length(T("")), 0);
  EXPECT_EQ(Length(T(std::string("a\0b", 3))), 3);

  const std::tuple<std::string, int32_t, int32_t> codes[] = {
      {"A", 1, 65}, {"A", 2, -1}, {"", 1, -1}, {"A", 0, -1}, {"A", -1, -1}, {"\xFF", 1, 255}, {"ab", 2, 98}};
  for (auto [text, position, code] : codes) EXPECT_EQ(CodeAt(T(text), position), code) << text << position;

  const std::pair<int32_t, std::string> chars[] = {
      {65, "A"}, {321, "A"},    {256, std::string(1, '\0')},      {300, ","}, {-3, "\xFD"},
      {-1, ""},  {255, "\xFF"}, {INT32_MIN, std::string(1, '\0')}};
  for (auto [code, expected] : chars) EXPECT_EQ(S(CharOf(code)), expected) << code;
  for (int32_t code = 0; code < 256; code++) EXPECT_EQ(CodeAt(CharOf(code), 1), code);
}

TEST_F(TextTest, TextFromBufferStopsAtZeroOrAtSixteenMebibytes) {
  EXPECT_TRUE(TextFromBuffer(nullptr).Empty());
  EXPECT_TRUE(TextFromBuffer("").Empty());
  const char buffer[] = "abc\0def";
  EXPECT_EQ(S(TextFromBuffer(buffer)), "abc");

  const size_t limit = size_t(1) << 24;
  std::vector<char> endless(limit + 100, 'x');
  endless.back() = 0;
  Text cut = TextFromBuffer(endless.data());
  EXPECT_EQ(cut.Size(), limit);
}

// ---- Numbers.

TEST_F(TextTest, ParseNumberReadsDecimalFormsFromTheStart) {
  const std::pair<std::string, long double> cases[] = {
      {"  42abc", 42},    {"-3.5", -3.5L},   {"1e3", 1000},
      {"2.5D-1", 0.25L},  {"12,5", 12},      {"\t7", 7},
      {"\n7", 7},         {"\r7", 0},        {"+5", 5},
      {"- 5", 0},         {"", 0},           {"   ", 0},
      {"-", 0},           {".", 0},          {"abc", 0},
      {".5", 0.5L},       {"5.", 5},         {"1.2.3", 1.2L},
      {"1e", 1},          {"1e+", 1},        {"1E+2", 100},
      {"1d2", 100},       {"1e-2x", 0.01L},  {"1e2.5", 100},
      {"-0.0", 0},        {"007", 7},        {"0.001", 0.001L},
      {"e5", 0},          {"1 2", 1},        {"3e0", 3},
      {"1e0005", 100000}, {"2.5e-1", 0.25L}, {"-1.5E1", -15},
      {"0e9999", 0},      {"9.", 9},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseNumber(T(text)), expected) << "'" << text << "'";
}

TEST_F(TextTest, ParseNumberKeepsEighteenSignificantDigits) {
  const std::pair<std::string, long double> cases[] = {
      {"123456789012345678", 123456789012345678.0L},
      {"1234567890123456789", 1234567890123456780.0L},  // the 19th digit only counts for the magnitude
      {"1234567890123456789999", 1234567890123456780000.0L},
      {"0.1234567890123456789", 0.123456789012345678L},
      {"0000000000000000000000012", 12},  // leading zeros are not significant
      {"0.00000000000000000000000012", 1.2e-25L},
      {"12345678901234567.89", 12345678901234567.8L},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseNumber(T(text)), expected) << text;
}

TEST_F(TextTest, ParseNumberCapsHugeAndDropsTinyMagnitudes) {
  const long double huge = std::ldexp(1.0L, 127);
  const std::pair<std::string, long double> cases[] = {
      {"1e4932", huge},
      {"-1e4932", -huge},
      {"10e4931", huge},
      {"1e99999", huge},
      {"-1e99999999999", -huge},
      {"1e-99999", 0},
      {"9e-4934", 0},
      {"-9e-4934", 0},
      {"1" + std::string(5000, '0'), huge},
      {"0." + std::string(5000, '0') + "1", 0},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseNumber(T(text)), expected) << text.substr(0, 20);

  long double justBelow = ParseNumber(T("9.99e4931"));
  EXPECT_TRUE(std::isfinite(justBelow));
  EXPECT_NEAR(justBelow / 1e4931L, 9.99L, 1e-15L);
  long double smallest = ParseNumber(T("1e-4933"));
  EXPECT_GT(smallest, 0);
  EXPECT_NEAR(smallest / 1e-4933L, 1.0L, 1e-12L);
  EXPECT_NEAR(ParseNumber(T("1.5e300")) / 1.5e300L, 1.0L, 1e-17L);
  EXPECT_NEAR(ParseNumber(T("-2e-300")) / -2e-300L, 1.0L, 1e-17L);
}

TEST_F(TextTest, ParseNumberReadsTheAmpersandBaseForms) {
  const std::pair<std::string, long double> cases[] = {
      {"&H1F", 31},
      {"&h1f", 31},
      {"&HfF", 255},
      {"&O17", 15},
      {"&o17", 15},
      {"&Q17", 15},
      {"&q17", 15},
      {"&17", 15},  // no letter: octal, and the byte is the first digit
      {"&B101", 5},
      {"&b102", 2},  // the first byte that is not a digit of the base ends it
      {"&H", 0},
      {"&", 0},
      {"&9", 0},
      {"&X12", 0},
      {"  &H10", 16},
      {"-&H10", 0},  // a sign belongs to decimal numbers only
      {"&H1F%", 31},
      {"&HFFFF", 65535},  // a set top bit is not read as negative
      {"&HFFFFFFFF", 4294967295.0L},
      {"&HFFFFFFFFFFFFFFFF", 18446744073709551615.0L},
      {"&H1FFFFFFFFFFFFFFFF", 36893488147419103230.0L},  // past 64 bits the last bits are dropped
      {"&H10000000000000000", 18446744073709551616.0L},
      {"&B" + std::string(100, '0') + "11", 3},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseNumber(T(text)), expected) << text;
  EXPECT_EQ(ParseNumber(T("&H1" + std::string(4200, '0'))), std::ldexp(1.0L, 127)) << "past 10^4932";
  EXPECT_EQ(ParseNumber(T("&H1" + std::string(4000, '0'))), std::ldexp(1.0L, 16000));
}

// A text that ParseNumber reads as 0 for want of digits is told apart from a
// written 0.
TEST_F(TextTest, StartsWithNumberTellsWhetherParseNumberFindsDigits) {
  const std::pair<std::string, bool> cases[] = {
      {"6000", true}, {" \t\n-0.5", true}, {"+.5", true}, {"0", true},    {"1e5 units", true},
      {"&H1F", true}, {"&17", true},       {"&b1", true}, {"", false},    {"Tonight.", false},
      {"-", false},   {".", false},        {"-.", false}, {"&", false},   {"&H", false},
      {"&9", false},  {"&B2", false},      {"e5", false}, {"+-1", false}, {"\r5", false},
  };
  for (const auto& [text, starts] : cases) {
    EXPECT_EQ(StartsWithNumber(T(text)), starts) << "'" << text << "'";
    if (!starts) {
      EXPECT_EQ(ParseNumber(T(text)), 0) << "'" << text << "'";
    }
  }
}

TEST_F(TextTest, RoundHalfEvenIgnoresTheProcessorRoundingMode) {
  const std::pair<long double, long double> cases[] = {
      {2.5L, 2},
      {3.5L, 4},
      {-2.5L, -2},
      {-3.5L, -4},
      {0.5L, 0},
      {1.5L, 2},
      {-0.5L, 0},
      {2.4L, 2},
      {2.6L, 3},
      {-2.6L, -3},
      {0, 0},
      {7, 7},
      {-7, -7},
      {0.49999999999999999995L, 0},  // the largest value below one half
      {2.5000000000000000003L, 3},   // the next value above two and a half
      {4503599627370497.5L, 4503599627370498.0L},
      {9223372036854775807.0L, 9223372036854775807.0L},
      {1e30L, 1e30L},
  };
  const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  const int saved = fegetround();
  for (int mode : modes) {
    ASSERT_EQ(fesetround(mode), 0);
    for (auto [value, expected] : cases) {
      long double rounded = RoundHalfEven(value);
      fesetround(saved);  // so that the report itself is not skewed
      EXPECT_EQ(rounded, expected) << (double)value << " in mode " << mode;
      fesetround(mode);
    }
  }
  fesetround(saved);
  EXPECT_TRUE(std::isinf(RoundHalfEven(INFINITY)));
  EXPECT_TRUE(std::isnan(RoundHalfEven(NAN)));
}

}  // namespace
