// Text files under file numbers, on the simulated file system.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "services/services.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

class TextFileTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ResetTextFiles();
  }
  void TearDown() override {
    for (int32_t n = 1; n <= 64; n++) CloseText(n);
    ResetTextFiles();
    SimTest::TearDown();
  }
};

// Every line up to the end, as a caller's loop reads them.
std::vector<std::string> ReadAll(int32_t number) {
  std::vector<std::string> lines;
  while (!AtEnd(number) && lines.size() < 10000) lines.push_back(S(ReadLine(number)));
  return lines;
}

std::vector<std::string> Blocks(const std::string& path, size_t count) {
  return std::vector<std::string>(count, path + ":128");
}

// ---- Reading.

TEST_F(TextFileTest, LinesEndAtCrLfOrALoneCrAndByte26EndsTheData) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string a127(127, 'a');
  const Case cases[] = {
      {"three lines, the last without an ending", "12\r\n0.5\r\nhello", {"12", "0.5", "hello"}},
      {"a line feed alone stays in the line", "a\nb\r\n", {"a\nb"}},
      {"a lone carriage return ends a line", "a\rb", {"a", "b"}},
      {"nothing after byte 26 is data",
       "a\r\n\x1a"
       "b\r\n",
       {"a"}},
      {"byte 26 ends a line without an ending", "ab\x1a\r\nc", {"ab"}},
      {"byte 26 first: no data at all",
       "\x1a"
       "abc",
       {}},
      {"an empty file", "", {}},
      {"empty lines between endings", "a\r\n\r\n\rb\r\n", {"a", "", "", "b"}},
      {"only line feeds are one line", "\n\n\n", {"\n\n\n"}},
      {"CR LF then LF: the second LF starts the next line", "a\r\n\nb", {"a", "\nb"}},
      {"zero bytes stay inside a line", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
      {"CR as byte 128 and LF as byte 129 are one ending", a127 + "\r\nb", {a127, "b"}},
      {"CR as byte 128 and then a new line's byte", a127 + "\rb", {a127, "b"}},
      {"CR as the 128th and last byte", a127 + "\r", {a127}},
      {"a line that fills the first block exactly",
       std::string(128, 'x') + "\r\ny",
       {std::string(128, 'x'), "y"}},
      {"byte 26 as byte 129",
       std::string(128, 'x') + "\x1a"
                               "more",
       {std::string(128, 'x')}},
  };
  for (const Case& c : cases) {
    sim::WriteFileBytes("in.txt", c.bytes);
    OpenText(1, "in.txt", ForReading);
    EXPECT_EQ(ReadAll(1), c.lines) << c.what;
    EXPECT_TRUE(AtEnd(1)) << c.what;
    EXPECT_EQ(S(ReadLine(1)), "") << c.what << ": past the end";
    EXPECT_TRUE(AtEnd(1)) << c.what;
    CloseText(1);
  }
}

TEST_F(TextFileTest, ReadingAsksForOneBlockOf128BytesAtATimeAndNoMore) {
  std::string bytes = "first\r\n" + std::string(300, 'x') + "\r\nlast";
  sim::WriteFileBytes("in.txt", bytes);  // 313 bytes: blocks of 128, 128, 57, then the empty one
  OpenText(1, "in.txt", ForReading);
  EXPECT_EQ(sim::ReadSizes(), Blocks("in.txt", 1)) << "opening reads the first block";
  EXPECT_EQ(S(ReadLine(1)), "first");
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(sim::ReadSizes(), Blocks("in.txt", 1)) << "the first line needed no second block";
  EXPECT_EQ(S(ReadLine(1)), std::string(300, 'x'));
  EXPECT_EQ(sim::ReadSizes(), Blocks("in.txt", 3));
  EXPECT_EQ(S(ReadLine(1)), "last");
  EXPECT_EQ(sim::ReadSizes(), Blocks("in.txt", 4)) << "a last line without an ending ends at the empty block";
  EXPECT_TRUE(AtEnd(1));
  EXPECT_TRUE(AtEnd(1));
  EXPECT_EQ(S(ReadLine(1)), "");
  EXPECT_EQ(sim::ReadSizes(), Blocks("in.txt", 4)) << "the end of the file is found once";
  CloseText(1);
}

TEST_F(TextFileTest, NothingAfterByte26IsEverRead) {
  sim::WriteFileBytes("in.txt", "a\r\n\x1a" + std::string(1000, 'z'));
  OpenText(1, "in.txt", ForReading);
  EXPECT_EQ(ReadAll(1), std::vector<std::string>{"a"});
  EXPECT_EQ(S(ReadLine(1)), "");
  EXPECT_EQ(sim::ReadSizes(), Blocks("in.txt", 1));
  CloseText(1);
  // The look that decides the encoding stops there too: its block, then that block again.
  OpenText(1, "in.txt", ForReading);
  DecideEncoding(1);
  EXPECT_EQ(ReadAll(1), std::vector<std::string>{"a"});
  EXPECT_EQ(sim::ReadSizes(), Blocks("in.txt", 3));
}

TEST_F(TextFileTest, AMebibyteLineIsReadWhole) {
  std::string line;
  for (int i = 0; i < 1 << 20; i++) line.push_back((char)('a' + i % 26));
  sim::WriteFileBytes("big.txt", line + "\r\nnext\r\n");
  OpenText(1, "big.txt", ForReading);
  Text first = ReadLine(1);
  EXPECT_EQ(first.Size(), line.size());
  EXPECT_TRUE(S(first) == line);
  EXPECT_EQ(S(ReadLine(1)), "next");
  EXPECT_TRUE(AtEnd(1));
  EXPECT_EQ(sim::ReadSizes().size(), ((1u << 20) + 8) / 128 + 2);
}

TEST_F(TextFileTest, AReadFailingInsideALineGivesTheEmptyTextAndEndsTheData) {
  struct Case {
    const char* what;
    long goodReads;
    std::vector<std::string> lines;  // as ReadLine gives them until the end shows
  };
  // Blocks: "ab\r\n" + 124 x | 100 x + "\r\n" + "cd\r\n" ...
  const std::string bytes = "ab\r\n" + std::string(224, 'x') + "\r\ncd\r\n";
  const Case cases[] = {
      {"the first block cannot be read", 0, {}},
      {"a line within the first block comes, the next one is lost", 1, {"ab", ""}},
      {"all blocks read", -1, {"ab", std::string(224, 'x'), "cd"}},
  };
  for (const Case& c : cases) {
    sim::WriteFileBytes("in.txt", bytes);
    if (c.goodReads >= 0)
      sim::InjectFault(
          {.call = "ReadFile", .nth = c.goodReads + 1, .fromThenOn = true, .error = ERROR_READ_FAULT});
    OpenText(1, "in.txt", ForReading);
    std::vector<std::string> lines = ReadAll(1);
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_EQ(S(ReadLine(1)), "") << c.what;
    sim::ClearFaults();
    EXPECT_TRUE(AtEnd(1)) << c.what << ": a failed file gives nothing more, even once reads work again";
    CloseText(1);
  }
}

TEST_F(TextFileTest, ALineTooLongForMemoryIsSkippedWhole) {
  struct Case {
    size_t length;
    const char* call;  // fails from this call on; null: nothing fails
    long nth;
    bool given;  // whole; otherwise the empty text
  };
  const size_t room = Text::SmallCapacity;  // a line up to this length needs no heap
  const Case cases[] = {{1000, "HeapReAlloc", 2, false}, {300, "HeapReAlloc", 1, false},
                        {300, "HeapAlloc", 1, false},    {room + 1, "HeapAlloc", 1, false},
                        {room, "HeapAlloc", 1, true},    {10, "HeapAlloc", 1, true},
                        {1000, nullptr, 0, true}};
  for (const Case& c : cases) {
    const std::string line(c.length, 'x');
    sim::WriteFileBytes("in.txt", line + "\r\nnext\r\n");
    OpenText(1, "in.txt", ForReading);
    if (c.call) sim::InjectFault({.call = c.call, .nth = c.nth, .fromThenOn = true});
    EXPECT_EQ(S(ReadLine(1)), c.given ? line : "") << c.length << ": never a line with a part missing";
    sim::ClearFaults();
    EXPECT_EQ(S(ReadLine(1)), "next") << c.length;
    EXPECT_TRUE(AtEnd(1));
    CloseText(1);
  }
}

// ---- Opening.

TEST_F(TextFileTest, AFailedOpenLeavesTheNumberAsNotOpen) {
  struct Case {
    const char* what;
    std::string name;
    TextMode mode;
    bool refusedBeforeTheSystem = false;  // the name never reaches CreateFileA
  };
  sim::WriteFileBytes("held.txt", "x\r\n");
  sim::HoldFile("held.txt");
  sim::WriteFileBytes("locked.txt", "x\r\n");
  sim::SetReadOnly("locked.txt", true);
  const Case cases[] = {
      {"a missing file for reading", "missing.txt", ForReading},
      {"the empty name", "", ForReading, true},
      {"the empty name for writing", "", ForWriting, true},
      {"a star", "*.txt", ForWriting, true},
      {"a question mark", "a?.txt", ForAppending, true},
      {"a zero byte inside the name", std::string("a.txt\0b", 7), ForWriting, true},
      {"a file another process holds, reading", "held.txt", ForReading},
      {"a file another process holds, writing", "held.txt", ForWriting},
      {"a file another process holds, appending", "held.txt", ForAppending},
      {"a read-only file for writing", "locked.txt", ForWriting},
      {"a read-only file for appending", "locked.txt", ForAppending},
      {"a folder", ".", ForReading},
  };
  for (const Case& c : cases) {
    sim::ClearCalls();
    OpenText(1, T(c.name), c.mode);
    EXPECT_EQ(sim::CountCalls("CreateFileA"), c.refusedBeforeTheSystem ? 0 : 1) << c.what;
    EXPECT_TRUE(AtEnd(1)) << c.what << ": a number that is not open reports the end";
    EXPECT_EQ(S(ReadLine(1)), "") << c.what;
    sim::ClearCalls();
    WriteNumber(1, 5);
    EXPECT_EQ(sim::CountCalls("WriteFile"), 0) << c.what;
    CloseText(1);
    EXPECT_EQ(sim::CountCalls("CloseHandle"), 0) << c.what;
    EXPECT_TRUE(sim::Calls().empty()) << c.what;
  }
  EXPECT_FALSE(sim::FileExists("missing.txt"));
  EXPECT_FALSE(sim::FileExists("a.txt"));
  EXPECT_EQ(sim::ReadFileBytes("held.txt"), "x\r\n");
  EXPECT_EQ(sim::ReadFileBytes("locked.txt"), "x\r\n");

  sim::ReleaseFile("held.txt");
  OpenText(1, "held.txt", ForReading);
  EXPECT_EQ(ReadAll(1), std::vector<std::string>{"x"}) << "the number was still free";
}

TEST_F(TextFileTest, NumbersOutsideTheRangeNeverOpen) {
  for (int32_t number : {0, -1, 32768, INT_MIN, INT_MAX}) {
    OpenText(number, "out.txt", ForWriting);
    WriteNumber(number, 1);
    CloseText(number);
  }
  EXPECT_FALSE(sim::FileExists("out.txt"));
  OpenText(32767, "out.txt", ForWriting);
  WriteNumber(32767, 1);
  CloseText(32767);
  EXPECT_EQ(sim::ReadFileBytes("out.txt"), " 1 ");
}

TEST_F(TextFileTest, ANumberAlreadyOpenRefusesASecondOpen) {
  sim::WriteFileBytes("a.txt", "one\r\ntwo\r\n");
  OpenText(1, "a.txt", ForReading);
  EXPECT_EQ(S(ReadLine(1)), "one");
  OpenText(1, "b.txt", ForWriting);
  EXPECT_FALSE(sim::FileExists("b.txt"));
  OpenText(1, "a.txt", ForWriting);
  EXPECT_EQ(sim::ReadFileBytes("a.txt"), "one\r\ntwo\r\n");
  EXPECT_EQ(S(ReadLine(1)), "two") << "the first file is still open where it was";
}

TEST_F(TextFileTest, AFileOpenHereCannotBeOpenedAgainUnderAnotherNumber) {
  sim::WriteFileBytes("a.txt", "keep\r\n");
  OpenText(1, "a.txt", ForReading);
  OpenText(2, "a.txt", ForWriting);
  WriteNumber(2, 9);
  CloseText(2);
  EXPECT_EQ(ReadAll(1), std::vector<std::string>{"keep"});
  CloseText(1);
  EXPECT_EQ(sim::ReadFileBytes("a.txt"), "keep\r\n");
}

TEST_F(TextFileTest, NamesAreCutTo255Bytes) {
  const std::string stem(255, 'n');
  OpenText(1, T(stem + ".txt"), ForWriting);
  WriteNumber(1, 3);
  CloseText(1);
  EXPECT_EQ(sim::ReadFileBytes(stem), " 3 ");
  EXPECT_FALSE(sim::FileExists(stem + ".txt"));

  OpenText(1, T(stem + "*?"), ForReading);  // the wildcards lie past the cut
  EXPECT_EQ(ReadAll(1), std::vector<std::string>{" 3 "});
}

TEST_F(TextFileTest, AFullTableFailsLikeAnyOtherOpen) {
  int32_t opened = 0;
  for (int32_t n = 1; n <= 1000; n++) {
    OpenText(n, T("f" + std::to_string(n)), ForWriting);
    if (AtEnd(n)) break;  // a writing file reports no end; a failed open does
    opened = n;
  }
  ASSERT_GT(opened, 2);
  ASSERT_LT(opened, 1000);
  const int32_t refused = opened + 1;
  EXPECT_FALSE(sim::FileExists("f" + std::to_string(refused)));
  CloseText(2);
  OpenText(refused, "again", ForWriting);
  EXPECT_FALSE(AtEnd(refused)) << "a closed entry is free again";
  for (int32_t n = 1; n <= refused; n++) CloseText(n);
}

// ---- Writing.

TEST_F(TextFileTest, NumbersAreWrittenWithASignPositionAndATrailingBlank) {
  const std::pair<int32_t, std::string> cases[] = {
      {23, " 23 "},
      {-5, "-5 "},
      {0, " 0 "},
      {7, " 7 "},
      {1000000, " 1000000 "},
      {INT_MAX, " 2147483647 "},
      {INT_MIN, "-2147483648 "},
      {-10, "-10 "},
  };
  for (auto [value, expected] : cases) {
    OpenText(1, "out.txt", ForWriting);
    sim::ClearCalls();
    WriteNumber(1, value);
    EXPECT_EQ(sim::CountCalls("WriteFile"), 1) << value;
    EXPECT_EQ(sim::ReadFileBytes("out.txt"), expected) << value << ": in the file before closing";
    CloseText(1);
    EXPECT_EQ(sim::ReadFileBytes("out.txt"), expected) << value;
  }
  // The number takes no memory of its own, so the row reaches the file when none is left.
  Text name("out.txt");
  OpenText(1, name, ForWriting);
  sim::InjectFault({.call = "HeapAlloc", .fromThenOn = true});
  sim::InjectFault({.call = "HeapReAlloc", .fromThenOn = true});
  WriteNumber(1, -10);
  sim::ClearFaults();
  CloseText(1);
  EXPECT_EQ(sim::ReadFileBytes("out.txt"), "-10 ");
}

TEST_F(TextFileTest, WritingEmptiesTheFileAndEndsItWhereTheWritingStopped) {
  sim::WriteFileBytes("out.txt", "old text that is longer\r\n");
  OpenText(1, "out.txt", ForWriting);
  EXPECT_EQ(sim::ReadFileBytes("out.txt"), "");
  CloseText(1);
  EXPECT_EQ(sim::ReadFileBytes("out.txt"), "");

  sim::WriteFileBytes("out.txt", "old text that is longer\r\n");
  OpenText(1, "out.txt", ForWriting);
  WriteNumber(1, 17);
  sim::ClearCalls();
  EndLine(1);
  EXPECT_EQ(sim::CountCalls("WriteFile"), 1);
  CloseText(1);
  EXPECT_EQ(sim::ReadFileBytes("out.txt"), " 17 \r\n");

  OpenText(1, "new.txt", ForWriting);
  CloseText(1);
  EXPECT_TRUE(sim::FileExists("new.txt"));
  EXPECT_EQ(sim::ReadFileBytes("new.txt"), "");
}

TEST_F(TextFileTest, AppendingWritesAfterWhatTheFileHolds) {
  OpenText(1, "log.txt", ForAppending);
  CloseText(1);
  EXPECT_TRUE(sim::FileExists("log.txt"));
  EXPECT_EQ(sim::ReadFileBytes("log.txt"), "");

  sim::WriteFileBytes("log.txt", "a\r\n");
  OpenText(1, "log.txt", ForAppending);
  CloseText(1);
  EXPECT_EQ(sim::ReadFileBytes("log.txt"), "a\r\n");
  OpenText(1, "log.txt", ForAppending);
  WriteNumber(1, -4);
  EndLine(1);
  CloseText(1);
  EXPECT_EQ(sim::ReadFileBytes("log.txt"), "a\r\n-4 \r\n");
}

// Writing over a file that could not be emptied, or appending at a position
// that could not be found, would mix new bytes into the old ones.
TEST_F(TextFileTest, AnOpenThatCannotPlaceItsWritePositionFailsAndLeavesTheFile) {
  struct Case {
    const char* call;
    TextMode mode;
  };
  const Case cases[] = {
      {"SetFilePointer", ForWriting},
      {"SetEndOfFile", ForWriting},
      {"SetFilePointer", ForAppending},
  };
  for (const Case& c : cases) {
    sim::WriteFileBytes("old.txt", "old text\r\n");
    sim::InjectFault({.call = c.call});
    OpenText(1, "old.txt", c.mode);
    EXPECT_FALSE(IsOpen(1)) << c.call;
    EXPECT_EQ(sim::OpenFiles(), 0) << c.call;
    WriteNumber(1, 7);
    CloseText(1);
    EXPECT_EQ(sim::ReadFileBytes("old.txt"), "old text\r\n") << c.call;
  }
}

TEST_F(TextFileTest, AShortWriteLosesTheRestAndLaterWritesAreStillTried) {
  OpenText(1, "out.txt", ForWriting);
  WriteNumber(1, 12);  // whole
  sim::InjectFault({.call = "WriteFile",
                    .fromThenOn = true,
                    .error = ERROR_DISK_FULL,
                    .kind = sim::FaultKind::WritesHalf});
  WriteNumber(1, 34);  // half of " 34 "
  EndLine(1);          // half of CR LF
  CloseText(1);
  EXPECT_EQ(sim::ReadFileBytes("out.txt"), " 12  3\r");
}

TEST_F(TextFileTest, EachModeRefusesTheOtherDirection) {
  sim::WriteFileBytes("in.txt", "line\r\n");
  OpenText(1, "in.txt", ForReading);
  OpenText(2, "out.txt", ForWriting);
  OpenText(3, "app.txt", ForAppending);
  sim::ClearCalls();
  WriteNumber(1, 5);
  EndLine(1);
  EXPECT_EQ(sim::CountCalls("WriteFile"), 0);
  EXPECT_EQ(S(ReadLine(2)), "");
  EXPECT_EQ(S(ReadLine(3)), "");
  EXPECT_FALSE(AtEnd(2));
  EXPECT_FALSE(AtEnd(3));
  EXPECT_EQ(sim::CountCalls("ReadFile"), 0);
  EXPECT_EQ(ReadAll(1), std::vector<std::string>{"line"});
}

// ---- Numbers and the platform.

TEST_F(TextFileTest, FreeFileNumberCountsOnSkipsOpenNumbersAndWraps) {
  EXPECT_EQ(FreeFileNumber(), 1);
  OpenText(1, "a.txt", ForWriting);
  CloseText(1);
  EXPECT_EQ(FreeFileNumber(), 2) << "not reused at once after a close";
  OpenText(3, "b.txt", ForWriting);
  EXPECT_EQ(FreeFileNumber(), 4) << "an open number is skipped";
  CloseText(3);

  OpenText(1, "c.txt", ForWriting);
  for (int32_t expected = 5; expected <= 32767; expected++) ASSERT_EQ(FreeFileNumber(), expected);
  EXPECT_EQ(FreeFileNumber(), 2) << "past 32767 it starts again at 1, which is open";
  CloseText(1);

  ResetTextFiles();
  EXPECT_EQ(FreeFileNumber(), 1);
}

TEST_F(TextFileTest, EveryFileCallRunsWithTheErrorBoxesOff) {
  sim::WriteFileBytes("in.txt", "a\r\n");
  SetErrorMode(0x4);  // the caller's own mode, to be put back each time
  sim::ClearCalls();
  OpenText(1, "in.txt", ForReading);
  ReadAll(1);
  CloseText(1);
  OpenText(2, "out.txt", ForWriting);
  WriteNumber(2, 1);
  EndLine(2);
  CloseText(2);
  OpenText(3, "out.txt", ForAppending);
  CloseText(3);

  std::vector<std::string> fileCalls;
  const std::vector<sim::Call>& calls = sim::Calls();
  for (size_t i = 0; i < calls.size(); i++) {
    if (calls[i].name == "SetErrorMode") continue;
    fileCalls.push_back(calls[i].name);
    ASSERT_GT(i, 0u);
    ASSERT_LT(i + 1, calls.size());
    EXPECT_EQ(calls[i - 1].name, "SetErrorMode") << "before " << calls[i].name;
    EXPECT_EQ(calls[i - 1].args, "8001|4") << "before " << calls[i].name;
    EXPECT_EQ(calls[i + 1].name, "SetErrorMode") << "after " << calls[i].name;
    EXPECT_EQ(calls[i + 1].args, "4|8001") << "after " << calls[i].name;
  }
  const std::vector<std::string> expected = {
      "CreateFileA",  "SetFilePointer", "ReadFile",     "ReadFile",       "CloseHandle",  // reading
      "CreateFileA",  "SetFilePointer", "SetEndOfFile", "WriteFile",      "WriteFile",
      "SetEndOfFile", "CloseHandle",    "CreateFileA",  "SetFilePointer", "CloseHandle",  // appending
  };
  EXPECT_EQ(fileCalls, expected);
  EXPECT_EQ(SetErrorMode(0), 0x4u);
}

TEST_F(TextFileTest, FilesOpenWithoutSharingWithTheAccessAndDispositionOfTheirMode) {
  sim::WriteFileBytes("in.txt", "");
  sim::ClearCalls();
  OpenText(1, "in.txt", ForReading);
  OpenText(2, "out.txt", ForWriting);
  OpenText(3, "app.txt", ForAppending);
  std::vector<std::string> opens;
  for (const sim::Call& call : sim::Calls()) {
    if (call.name == "CreateFileA") opens.push_back(call.args);
  }
  const std::vector<std::string> expected = {"in.txt|80000000|0|3|80", "out.txt|40000000|0|4|80",
                                             "app.txt|c0000000|0|4|80"};
  EXPECT_EQ(opens, expected);
}

}  // namespace

// ---- Encodings.

namespace encodings {

// "Café Grüße – Привет" in each form a script is saved in.
const std::string Greeting =
    "Caf\xC3\xA9 Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x80\x93 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
const std::string Utf8Mark = "\xEF\xBB\xBF";

std::string Repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

// UTF-16LE of a UTF-8 text, each code point of the Basic Multilingual Plane or beyond.
std::string Utf16(const std::string& utf8) {
  std::string out;
  auto unit = [&](uint32_t u) {
    out += char(u & 0xFF);
    out += char(u >> 8);
  };
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t code = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
    i += n;
    if (code >= 0x10000) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
  }
  return out;
}

}  // namespace encodings

TEST_F(TextFileTest, TheEncodingRuleTakesAMarkOrValidUtf8AndLeavesEveryOtherFileOem) {
  using encodings::Greeting;
  struct Case {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
    int32_t markSize;
    bool ansiLetters;
    bool bigEndianMark = false;
  } cases[] = {
      {"a UTF-8 mark", encodings::Utf8Mark + "5\r\n0\r\nplain\r\n", Utf8Encoding, 3, false},
      {"a UTF-8 mark before invalid bytes", encodings::Utf8Mark + "\xFF\xC0", Utf8Encoding, 3, false},
      {"a UTF-16LE mark",
       "\xFF\xFE"
       "5\0\r\0\n\0",
       Utf16Encoding, 2, false},
      {"a UTF-16BE mark is no mark",
       std::string("\xFE\xFF\0"
                   "5",
                   4),
       OemEncoding, 0, false, true},
      {"valid UTF-8 with multi-byte letters", "5\r\n0\r\n" + Greeting + "\r\n", Utf8Encoding, 0, false},
      {"plain ASCII", "5\r\n0\r\nplain text\r\n", OemEncoding, 0, false},
      {"code page 437 box drawing", "0\r\n0\r\n\xC9\xCD\xBB\r\n\xBA \xBA\r\n\xC8\xCD\xBC\r\n", OemEncoding, 0,
       false},
      {"code page 437 letters",
       "Gr\x81\xE1"
       "e Caf\x82\r\n",
       OemEncoding, 0, false},
      {"ANSI letters",
       "Caf\xE9 Gr\xFC\xDF"
       "e\r\n",
       OemEncoding, 0, true},
      {"a UTF-8 sequence cut at the end", "Caf\xC3", OemEncoding, 0, true},
      {"an overlong form", "a\xC0\xAF", OemEncoding, 0, true},
      {"a surrogate in UTF-8", "a\xED\xA0\x80", OemEncoding, 0, true},
      {"beyond U+10FFFF", "a\xF4\x90\x80\x80", OemEncoding, 0, true},
      {"a character beyond the plane is valid", "a\xF0\x9F\x98\x80", Utf8Encoding, 0, false},
      {"invalid bytes after byte 26 do not count", Greeting + "\x1A\xFF", Utf8Encoding, 0, false},
      {"UTF-8 only after byte 26 does not count", "plain\x1A" + Greeting, OemEncoding, 0, false},
      {"an empty file", "", OemEncoding, 0, false},
      {"only a UTF-8 mark", encodings::Utf8Mark, Utf8Encoding, 3, false},
      // The look for UTF-8 stops at byte 26, also where a block after it would break the rule.
      {"invalid bytes in the block after byte 26", "\xC3\xA9\x1A" + std::string(125, 'x') + "\xE9",
       Utf8Encoding, 0, false},
      {"an overlong three-byte form", "a\xE0\x80\x80", OemEncoding, 0, true},
      {"a lead byte past F4", "a\xF5\x80\x80\x80", OemEncoding, 0, true},
      // An ANSI letter counts inside a word only, and a code page 437 letter there rules it out.
      {"a code page 437 letter among ANSI ones",
       "a\xA5"
       "a \xE9"
       "t\xE9",
       OemEncoding, 0, false},
      {"the multiplication sign",
       "a\xD7"
       "b",
       OemEncoding, 0, false},
      {"an ANSI capital at a word's start",
       " \xC9"
       "cole",
       OemEncoding, 0, true},
  };
  // Broken UTF-8 after a letter looks like ANSI letters too (the last four true ones above).
  for (const Case& c : cases) {
    EncodingFacts facts = EncodingOf(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(facts.encoding, c.encoding) << c.what;
    EXPECT_EQ(facts.markSize, c.markSize) << c.what;
    EXPECT_EQ(facts.ansiLetters, c.ansiLetters) << c.what;
    EXPECT_EQ(facts.bigEndianMark, c.bigEndianMark) << c.what;
    sim::WriteFileBytes("script.txt", c.bytes);
    int32_t number = FreeFileNumber();
    OpenText(number, T("script.txt"), ForReading);
    EXPECT_EQ(DecideEncoding(number).encoding, c.encoding) << c.what << ", from the file";
    CloseText(number);
  }
  EXPECT_EQ(DecideEncoding(FreeFileNumber()).encoding, OemEncoding);  // no file open under it
}

// The lines of a decoded file are UTF-8 bytes, as if no mark stood before them.
TEST_F(TextFileTest, AFileIsReadInItsEncodingPastItsMark) {
  using encodings::Greeting;
  using encodings::Repeated;
  using encodings::Utf16;
  const std::string body = "5000\r\n6000\r\n" + Greeting + "\r\n\xE6\xBC\xA2 \xF0\x9F\x98\x80\r\n";
  const std::vector<std::string> lines = {"5000", "6000", Greeting, "\xE6\xBC\xA2 \xF0\x9F\x98\x80"};
  // A long first line puts the characters of the rest across many 128-byte blocks.
  const std::string longLine(301, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"UTF-8 with a mark", encodings::Utf8Mark + body, lines},
      {"UTF-8 without one", body, lines},
      {"UTF-16LE", "\xFF\xFE" + Utf16(body), lines},
      {"UTF-16LE across blocks", "\xFF\xFE" + Utf16(longLine + "\r\n" + body), {}},
      {"an odd byte at the end of UTF-16", "\xFF\xFE" + Utf16("ab") + "c", {"ab\xEF\xBF\xBD"}},
      {"a lone surrogate in UTF-16",
       "\xFF\xFE" + std::string("a\0\x00\xD8"
                                "b\0",
                                6),
       {"a\xEF\xBF\xBD"
        "b"}},
      {"byte 26 in UTF-16",
       "\xFF\xFE" + Utf16("ab\x1A"
                          "cd"),
       {"ab"}},
      {"OEM bytes as they are", encodings::Utf8Mark.substr(1) + "\x81\r\n", {"\xBB\xBF\x81"}},
      // Each unit three bytes of UTF-8, block after block.
      {"200 three-byte characters",
       "\xFF\xFE" + Utf16(Repeated("\xE4\xB8\x80", 200)),
       {Repeated("\xE4\xB8\x80", 200)}},
      {"the last code point", std::string("\xFF\xFE\xFF\xDB\xFF\xDF", 6), {"\xF4\x8F\xBF\xBF"}},
      {"the first of three bytes", std::string("\xFF\xFE\x00\x08", 4), {"\xE0\xA0\x80"}},
      {"the first of four bytes", std::string("\xFF\xFE\x00\xD8\x00\xDC", 6), {"\xF0\x90\x80\x80"}},
      {"a high surrogate and an odd byte at the end",
       std::string("\xFF\xFE\x3D\xD8\x41", 5),
       {"\xEF\xBF\xBD\xEF\xBF\xBD"}},
  };
  for (Case& c : cases) {
    if (c.lines.empty()) {
      c.lines = lines;
      c.lines.insert(c.lines.begin(), longLine);
    }
    sim::WriteFileBytes("script.txt", c.bytes);
    int32_t number = FreeFileNumber();
    OpenText(number, T("script.txt"), ForReading);
    DecideEncoding(number);
    EXPECT_EQ(ReadAll(number), c.lines) << c.what;
    EXPECT_FALSE(ReadFailed(number)) << c.what;
    CloseText(number);
  }
}

TEST_F(TextFileTest, AReadFailingWhileTheEncodingIsDecidedEndsTheData) {
  sim::WriteFileBytes("script.txt", encodings::Utf8Mark + "1\r\n2\r\ntext\r\n");
  sim::InjectFault({.call = "ReadFile", .nth = 2, .error = ERROR_READ_FAULT});  // the look's end
  int32_t number = FreeFileNumber();
  OpenText(number, T("script.txt"), ForReading);
  EXPECT_EQ(DecideEncoding(number).encoding, OemEncoding);
  EXPECT_TRUE(AtEnd(number));
  EXPECT_TRUE(ReadFailed(number));
  CloseText(number);
}
