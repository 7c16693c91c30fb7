// The stored form of scrambled settings lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/shared.h"
#include "testkit.h"

namespace {

// Stored forms worked out by hand from shift(i) = (i*i + (i - 1) + n) mod 7:
// users writing scrambled lines depend on exactly these bytes.
TEST(ScrambleTest, StoredFormsFollowTheShiftWithModulusSeven) {
  struct Case {
    std::string plain, stored;
  } cases[] = {
      {"", "_"},
      {"ab", "_db"},                          // shifts 3, 0
      {"abc", "_ecc"},                        // shifts 4, 1, 0
      {"k=v", "_o>v"},                        // shifts 4, 1, 0
      {"\xFE", std::string("_\0", 2)},        // 254 + 2 wraps to 0
      {"k=\xFFz", std::string("_p?\0|", 5)},  // shifts 5, 2, 1, 2: 255 + 1 wraps to 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(ScrambleText(T(c.plain), 1)), c.stored) << c.plain;
    EXPECT_EQ(S(ScrambleText(T(c.stored), -1)), c.plain) << c.plain;
  }
}

TEST(ScrambleTest, OnlyMarkedLinesAreUnscrambledAndOnlyUnmarkedOnesScrambled) {
  struct Case {
    std::string text;
    int32_t direction;
    std::string result;
  } cases[] = {
      {"", -1, ""},  {"plain=line", -1, "plain=line"}, {" _ecc", -1, " _ecc"},  // a blank first: not marked
      {"_", -1, ""}, {"_already", 1, "_already"},      {"_", 1, "_"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(ScrambleText(T(c.text), c.direction)), c.result) << c.text << " " << c.direction;
}

// A stored byte that unscrambles to exactly -1 comes back as 255: the line
// keeps its length and every later character.
TEST(ScrambleTest, AByte255AtAShiftedPositionComesBackWhole) {
  EXPECT_EQ(S(ScrambleText(T(std::string("_\x01", 2)), -1)), "\xFF");
  std::string plain = "C:\\Pr\xFFgram Files\\\xFF\xFF\xFF\\w.exe";
  EXPECT_EQ(S(ScrambleText(ScrambleText(T(plain), 1), -1)), plain);
}

// Every byte value at every position of lines of many lengths: text k of a
// length holds (k + 37 i) mod 256 at position i, so over the 256 texts each
// position sees each value once.
TEST(ScrambleTest, EveryByteRoundTripsAtEveryPositionAndLength) {
  std::vector<size_t> lengths;
  for (size_t n = 1; n <= 40; ++n) lengths.push_back(n);
  for (size_t n : {63, 64, 127, 128, 255, 256, 1000}) lengths.push_back(n);
  for (size_t n : lengths) {
    for (int k = 0; k < 256; ++k) {
      std::string plain(n, '\0');
      for (size_t i = 0; i < n; ++i) plain[i] = (char)((k + 37 * i) % 256);
      if (plain[0] == '_') continue;  // a marked text is never scrambled
      Text stored = ScrambleText(T(plain), 1);
      ASSERT_EQ(stored.Size(), n + 1);
      ASSERT_EQ(stored.At(0), '_');
      ASSERT_EQ(S(ScrambleText(stored, -1)), plain) << "length " << n << " text " << k;
    }
  }
}

// Past 46,339 characters the 32-bit sum of the shift would overflow.
TEST(ScrambleTest, LinesBeyondTheOverflowLengthRoundTrip) {
  for (size_t n : {46339, 46340, 46341, 70000}) {
    std::string plain(n, 'a');
    for (size_t i = 0; i < n; ++i) plain[i] = (char)(255 - i % 200);
    Text stored = ScrambleText(T(plain), 1);
    ASSERT_EQ(stored.Size(), n + 1);
    EXPECT_EQ(S(ScrambleText(stored, -1)), plain) << n;
  }
}

}  // namespace
