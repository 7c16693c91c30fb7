// The console: its start-up part, output in cells, scrolling, and the key rules.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "services/services.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

class ConsoleTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    StartUp();
  }
};

// The console part of start-up, each on the world as the program finds it.
using ConsoleStartUpTest = SimTest;

TEST_F(ConsoleStartUpTest, ConsoleModesAreRawInputAndProcessedOutput) {
  StartUp();
  EXPECT_EQ(sim::OutputMode(), 3u);
  EXPECT_EQ(sim::InputMode(), 0u);
  EXPECT_TRUE(KeyboardAvailable());
}

TEST_F(ConsoleStartUpTest, OutputGoesToStandardErrorWhenStandardOutputIsRedirected) {
  sim::RedirectStdOutput(true);
  StartUp();
  PrintText("seen");
  EXPECT_EQ(sim::RowText(0), "seen");
}

TEST_F(ConsoleStartUpTest, AnInvisibleCursorOfSizeZeroIsMadeVisible) {
  sim::SetCursorInfo(0, FALSE);
  StartUp();
  EXPECT_EQ(sim::Cursor().dwSize, 10u);
  EXPECT_TRUE(sim::Cursor().bVisible);
}

TEST_F(ConsoleStartUpTest, AWorkingCursorIsLeftAlone) {
  sim::SetCursorInfo(50, FALSE);
  StartUp();
  EXPECT_EQ(sim::Cursor().dwSize, 50u);
  EXPECT_EQ(sim::CountCalls("SetConsoleCursorInfo"), 0);
}

TEST_F(ConsoleStartUpTest, WithoutAConsoleNothingIsShownAndNoKeyCanCome) {
  sim::NoConsole(true);
  StartUp();
  PrintText("x");
  EXPECT_EQ(PollKey().Size(), 0u);
  EXPECT_EQ(WaitKey().Size(), 0u);  // no key can ever come: the wait ends
  EXPECT_EQ(sim::NowMs(), 1u);
  EXPECT_FALSE(KeyboardAvailable());
}

TEST_F(ConsoleTest, ColoursApplyToLaterCellsOnly) {
  PrintText("a");
  SetColours(14, 1);
  EXPECT_EQ(sim::TextAttribute(), 0x1E);
  PrintText("b");
  EXPECT_EQ(sim::CellAt(0, 0).attr, 7);
  EXPECT_EQ(sim::CellAt(1, 0).attr, 0x1E);
  SetColours(16, 2);  // out of range keeps the foreground
  EXPECT_EQ(sim::TextAttribute(), 0x2E);
  SetColours(-1, 3);
  EXPECT_EQ(sim::TextAttribute(), 0x3E);
}

TEST_F(ConsoleTest, PrintWrapsAtTheRightEdge) {
  sim::SetCursor(75, 3);
  PrintText("0123456789");
  EXPECT_EQ(sim::RowText(3).substr(75), "01234");
  EXPECT_EQ(sim::RowText(4), "56789");
  EXPECT_EQ(sim::CursorX(), 5);
  EXPECT_EQ(sim::CursorY(), 4);
  EXPECT_EQ(sim::WriteSizes(), (std::vector<int>{5, 5}));
}

TEST_F(ConsoleTest, ControlBytesBecomeCellsAndTheEmptyTextDoesNothing) {
  PrintText(Text("a\nb\r\t", 5));
  EXPECT_EQ(sim::CellAt(1, 0).ch, '\n');
  EXPECT_EQ(sim::CellAt(3, 0).ch, '\r');
  EXPECT_EQ(sim::CursorX(), 5);
  EXPECT_EQ(sim::CursorY(), 0);
  sim::ClearCalls();
  PrintText("");
  EXPECT_TRUE(sim::Calls().empty());
}

TEST_F(ConsoleTest, FillingTheLastRowWaitsToScroll) {
  sim::SetBufferSize(10, 3);
  sim::SetCursor(5, 2);
  PrintText("top");
  sim::SetCursor(0, 0);
  PrintText("first");
  sim::SetCursor(5, 2);
  PrintText("12345");
  EXPECT_EQ(sim::RowText(0), "first");  // not scrolled yet
  EXPECT_EQ(sim::CursorX(), 0);
  EXPECT_EQ(sim::CursorY(), 2);
  PrintText("x");  // scrolls first, then writes on the last row
  EXPECT_EQ(sim::RowText(0), "");
  EXPECT_EQ(sim::RowText(1), "     12345");
  EXPECT_EQ(sim::RowText(2), "x");
  EXPECT_EQ(sim::CellAt(5, 2).attr, 7);
}

TEST_F(ConsoleTest, NewLineAfterAFullLastRowScrollsTwice) {
  sim::SetBufferSize(10, 3);
  SetColours(14, 1);
  sim::SetCursor(0, 2);
  PrintText("0123456789");
  NewLine();
  EXPECT_EQ(sim::RowText(0), "0123456789");
  EXPECT_EQ(sim::RowText(1), "");
  EXPECT_EQ(sim::RowText(2), "");
  EXPECT_EQ(sim::CellAt(0, 2).attr, 0x1E);  // the uncovered row is blank in the current colours
  EXPECT_EQ(sim::CursorY(), 2);
  PrintText("y");  // the pending wrap is gone: no further scroll
  EXPECT_EQ(sim::RowText(0), "0123456789");
  EXPECT_EQ(sim::RowText(2), "y");
}

TEST_F(ConsoleTest, NewLineMovesDownOrScrollsOnTheLastRow) {
  sim::SetBufferSize(20, 3);
  PrintText("one");
  NewLine();
  EXPECT_EQ(sim::CursorX(), 0);
  EXPECT_EQ(sim::CursorY(), 1);
  sim::SetCursor(4, 2);
  NewLine();
  EXPECT_EQ(sim::RowText(0), "");
  EXPECT_EQ(sim::CursorY(), 2);
  EXPECT_EQ(CursorRow(), 3);
}

TEST_F(ConsoleTest, WideBufferRowsGoOutInPiecesOfAtMost256Cells) {
  sim::SetBufferSize(600, 5);
  PrintText(Text(std::string(700, 'z').c_str()));
  EXPECT_EQ(sim::WriteSizes(), (std::vector<int>{256, 256, 88, 100}));
  EXPECT_EQ(sim::CursorX(), 100);
  EXPECT_EQ(sim::CursorY(), 1);
}

TEST_F(ConsoleTest, CursorRowCountsFromOne) {
  EXPECT_EQ(CursorRow(), 1);
  sim::SetBufferSize(80, 300);
  sim::SetCursor(0, 299);
  EXPECT_EQ(CursorRow(), 300);
}

TEST_F(ConsoleTest, RedirectedOutputShowsNothingAndRowIsZero) {
  sim::Reset();
  sim::RedirectStdOutput(true);
  sim::RedirectStdError(true);
  StartUp();
  SetColours(14, 1);
  PrintText("hidden");
  NewLine();
  EXPECT_EQ(sim::RowText(0), "");
  EXPECT_EQ(CursorRow(), 0);
}

// Keys come from the console input, which a redirection of standard input from
// Windows leaves alone; only where no key can ever reach it is there no keyboard.
TEST_F(ConsoleTest, KeyboardIsAvailableUnlessThereIsNoConsoleInputOrWineTookItsKeys) {
  struct {
    const char* what;
    void (*world)();
    bool keyboard;
  } cases[] = {
      {"standard input on the console", [] {}, true},
      {"standard input from NUL", [] { sim::RedirectStdInput(true); }, true},
      {"Wine's Unix standard input from nothing", [] { sim::RedirectStdInputUnnamed(); }, false},
      {"Wine's Unix standard input from a file", [] { sim::RedirectStdInputUnnamed(FILE_TYPE_DISK); }, false},
      {"a pipe without a name, which Windows may give too",
       [] { sim::RedirectStdInputUnnamed(FILE_TYPE_PIPE); }, true},
      {"no console at all", [] { sim::NoConsole(true); }, false},
      // No way to tell, and a wait for a key that cannot come would never end.
      {"Wine's Unix standard input whose type cannot be read",
       [] {
         sim::RedirectStdInputUnnamed();
         sim::InjectFault({.call = "GetFileType"});
       },
       false},
      {"standard input from NUL whose type cannot be read",
       [] {
         sim::RedirectStdInput(true);
         sim::InjectFault({.call = "GetFileType"});
       },
       false},
  };
  for (const auto& c : cases) {
    sim::Reset();
    c.world();
    StartUp();
    EXPECT_EQ(KeyboardAvailable(), c.keyboard) << c.what;
  }
}

TEST_F(ConsoleTest, RedirectedStandardInputStillLetsTheIntroPollKeys) {
  sim::RedirectStdInput(true);
  StartUp();
  sim::PushKey('s', 0x1F);
  EXPECT_TRUE(PollKey() == Text("s"));
}

struct KeyCase {
  const char* what;
  char ch;
  WORD scan;
  DWORD state;
  std::string expected;
};

class KeyRules : public ConsoleTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyRules, KeyPressGivesItsKeyText) {
  const KeyCase& k = GetParam();
  sim::PushKey(k.ch, k.scan, k.state);
  EXPECT_EQ(S(PollKey()), k.expected) << k.what;
  EXPECT_EQ(S(PollKey()), "") << "the release gives nothing: " << k.what;
  EXPECT_EQ(sim::PendingEvents(), 0u);
}

// "Caps Lock Shift+1" names its case Caps_Lock_Shift_1.
std::string CaseName(const ::testing::TestParamInfo<KeyCase>& info) {
  std::string name;
  for (const char* p = info.param.what; *p; ++p) {
    const bool word = std::isalnum((unsigned char)*p);
    if (word)
      name += *p;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyRules,
    ::testing::Values(KeyCase{"s", 's', 0x1F, 0, "s"}, KeyCase{"Shift+s", 'S', 0x1F, SHIFT_PRESSED, "S"},
                      KeyCase{"Caps Lock s", 'S', 0x1F, CAPSLOCK_ON, "S"},
                      KeyCase{"F1", 0, 0x3B, 0, std::string("\0\x3b", 2)},
                      KeyCase{"up arrow", 0, 0x48, ENHANCED_KEY, std::string("\0\x48", 2)},
                      KeyCase{"Alt+X", 'x', 0x2D, LEFT_ALT_PRESSED, std::string("\0\x2d", 2)},
                      KeyCase{"right Alt+X", 'x', 0x2D, RIGHT_ALT_PRESSED, std::string("\0\x2d", 2)},
                      KeyCase{"Alt+1 is no letter", '1', 0x02, LEFT_ALT_PRESSED, "1"},
                      KeyCase{"Caps Lock 1", '!', 0x02, CAPSLOCK_ON, "1"},
                      KeyCase{"Caps Lock Shift+1", '1', 0x02, CAPSLOCK_ON | SHIFT_PRESSED, "!"},
                      KeyCase{"Caps Lock Shift+slash", '/', 0x35, CAPSLOCK_ON | SHIFT_PRESSED, "?"},
                      KeyCase{"Ctrl+C", 3, 0x2E, LEFT_CTRL_PRESSED, "\x03"},
                      KeyCase{"Escape without a character", 0, 0x01, 0, std::string("\0", 1)},
                      KeyCase{"Escape without a character, Caps Lock", 0, 0x01, CAPSLOCK_ON, "\x1b"},
                      KeyCase{"Escape with its character", 27, 0x01, 0, "\x1b"}),
    CaseName);

TEST_F(ConsoleTest, ModifiersMouseAndFocusAreConsumedSilently) {
  sim::PushKey(0, 0x2A, SHIFT_PRESSED);
  sim::PushKey(0, 0x1D, LEFT_CTRL_PRESSED);
  sim::PushKey(0, 0x3A, CAPSLOCK_ON);
  sim::PushMouse();
  sim::PushFocus();
  EXPECT_EQ(S(PollKey()), "");
  EXPECT_EQ(sim::PendingEvents(), 0u);
}

TEST_F(ConsoleTest, EachPollTakesAtMostOneKey) {
  sim::PushKeyDown('a', 0x1E);
  sim::PushKeyDown('b', 0x30);
  EXPECT_EQ(S(PollKey()), "a");
  EXPECT_EQ(S(PollKey()), "b");
  EXPECT_EQ(S(PollKey()), "");
}

// A key that was peeked at but could not be taken is not given: it is still
// in the queue, and giving it would count it twice.
TEST_F(ConsoleTest, PollingFailedInputGivesNothingAndLosesNoKey) {
  const struct {
    const char* call;
    void (*fail)();
  } failures[] = {
      {"PeekConsoleInputA failing", [] { sim::InjectFault({.call = "PeekConsoleInputA"}); }},
      {"ReadConsoleInputA failing", [] { sim::InjectFault({.call = "ReadConsoleInputA"}); }},
      {"ReadConsoleInputA reading nothing", [] { sim::ReadNothing(1); }},
  };
  for (const auto& [call, fail] : failures) {
    sim::PushKey('s', 0x1F);
    fail();
    EXPECT_EQ(S(PollKey()), "") << call;
    EXPECT_EQ(sim::PendingEvents(), 2u) << call;
    EXPECT_EQ(S(PollKey()), "s") << call << ": the next poll works again";
    EXPECT_EQ(S(PollKey()), "") << call;
    EXPECT_EQ(sim::PendingEvents(), 0u) << call;
  }
  sim::PushKey('s', 0x1F);
  sim::InjectFault({.call = "PeekConsoleInputA", .fromThenOn = true});
  EXPECT_EQ(S(PollKey()), "");
}

// Between looks the wait rests on the console input handle: no pause after the
// first, and one wait for each time the buffer has been emptied.
TEST_F(ConsoleTest, WaitKeyDiscardsAllButAKeyPressAndRestsOnTheInputBetweenLooks) {
  sim::At(50, [] {
    sim::PushMouse();
    sim::PushFocus();
    sim::PushKeyUp('a', 0x1E);
    sim::PushKey(0, 0x2A, SHIFT_PRESSED);
  });
  sim::At(120, [] { sim::PushKey('q', 0x10); });
  EXPECT_EQ(S(WaitKey()), "q");
  EXPECT_EQ(sim::NowMs(), 120u);
  EXPECT_EQ(sim::Sleeps(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(ArgsOf("WaitForSingleObject"),
            (std::vector<std::string>{"CONIN$|4294967295", "CONIN$|4294967295"}));
  EXPECT_EQ(sim::PendingEvents(), 1u);  // the release of q, for whoever reads next
}

TEST_F(ConsoleTest, WaitKeyRestsAMillisecondAfterAWaitThatEndsWithNoRecord) {
  sim::WakeWithoutInput(1000);
  sim::At(50, [] { sim::PushKey('q', 0x10); });
  EXPECT_EQ(S(WaitKey()), "q");
  EXPECT_EQ(sim::NowMs(), 50u);
  EXPECT_EQ(sim::Sleeps(), std::vector<uint32_t>(50, 1));
  EXPECT_EQ(sim::CountCalls("WaitForSingleObject"), 50);
}

TEST_F(ConsoleTest, WaitKeyOnAHandleThatCannotBeWaitedOnLooksEveryMillisecond) {
  sim::InjectFault({.call = "WaitForSingleObject", .fromThenOn = true, .error = ERROR_INVALID_HANDLE});
  sim::At(50, [] { sim::PushMouse(); });
  sim::At(120, [] { sim::PushKey('q', 0x10); });
  EXPECT_EQ(S(WaitKey()), "q");
  EXPECT_EQ(sim::NowMs(), 120u);
  EXPECT_EQ(sim::Sleeps(), std::vector<uint32_t>(120, 1));
  EXPECT_EQ(sim::CountCalls("WaitForSingleObject"), 1);
}

TEST_F(ConsoleTest, WaitKeyEndsWhenTheConsoleInputCannotBeRead) {
  sim::InjectFault({.call = "PeekConsoleInputA", .fromThenOn = true});
  EXPECT_EQ(S(WaitKey()), "");
  EXPECT_EQ(sim::NowMs(), 1u);
}

TEST_F(ConsoleTest, WaitKeyReturnsAWaitingKeyAfterOneMillisecond) {
  sim::PushKey('k', 0x25);
  EXPECT_EQ(S(WaitKey()), "k");
  EXPECT_EQ(sim::NowMs(), 1u);
}

TEST_F(ConsoleTest, AOneRowBufferIsBlankedWhenItScrolls) {
  sim::SetBufferSize(5, 1);
  PrintText("abcde");
  PrintText("x");
  EXPECT_EQ(sim::RowText(0), "x");
  PrintText("yz");
  NewLine();
  EXPECT_EQ(sim::RowText(0), "");
  EXPECT_EQ(sim::CursorX(), 0);
}

}  // namespace

namespace {

// A UTF-8 text as the console shows it, and its cells' characters and flags from column 0.
struct Shown {
  std::string row;
  std::vector<std::pair<uint16_t, uint16_t>> cells;  // unit, lead/trail flags
};

Shown ShowUtf8(const std::string& text, int width = 80, int x = 0) {
  sim::SetBufferSize(width, 3);
  sim::SetCursor(x, 0);
  PrintText(T(text), Utf8Encoding);
  Shown shown{sim::ShownRow(0) + "|" + sim::ShownRow(1), {}};
  for (int i = 0; i < std::min(width, 6); ++i) {
    sim::Cell cell = sim::CellAt(i, 0);
    shown.cells.push_back({cell.unicode, uint16_t(cell.attr & 0x300)});
  }
  return shown;
}

}  // namespace

TEST_F(ConsoleTest, AUtf8TextGoesToTheCellsAsCharactersAFullWidthOneInTwo) {
  const uint16_t lead = COMMON_LVB_LEADING_BYTE, trail = COMMON_LVB_TRAILING_BYTE;
  struct Case {
    const char* what;
    std::string text;
    int width, x;
    std::string row;
    int cursorX, cursorY;
  } cases[] = {
      {"letters of two and three bytes, one cell each", "Caf\xC3\xA9 \xE2\x80\x93 \xD0\x9F", 80, 0,
       "Caf\xC3\xA9 \xE2\x80\x93 \xD0\x9F|", 8, 0},
      {"a full-width character in two cells",
       "a\xE6\xBC\xA2"
       "b",
       80, 0,
       "a\xE6\xBC\xA2"
       "b|",
       4, 0},
      {"beyond the plane: U+FFFD in one cell",
       "a\xF0\x9F\x98\x80"
       "b",
       80, 0,
       "a\xEF\xBF\xBD"
       "b|",
       3, 0},
      {"an invalid byte: U+FFFD",
       "a\xFF"
       "b",
       80, 0,
       "a\xEF\xBF\xBD"
       "b|",
       3, 0},
      {"a full-width character the last cell cannot take goes on", "ab\xE6\xBC\xA2", 3, 0, "ab|\xE6\xBC\xA2",
       2, 1},
      {"wrapping counts cells",
       "\xE6\xBC\xA2\xE6\xBC\xA2"
       "c",
       4, 0, "\xE6\xBC\xA2\xE6\xBC\xA2|c", 1, 1},
      {"a buffer one cell wide: U+FFFD", "\xE6\xBC\xA2", 1, 0, "\xEF\xBF\xBD|", 0, 1},
      {"box drawing is one cell each", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", 80, 0,
       "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97|", 3, 0},
      {"the last character of the plane keeps its cell", "a\xEF\xBF\xBF", 80, 0, "a\xEF\xBF\xBF|", 2, 0},
      // The first write's piece of 256 cells ends inside the character, which goes on whole in
      // the next piece, in the row's cells 255 and 256.
      {"a full-width character across a write's piece", std::string(255, 'a') + "\xE4\xB8\x80", 300, 0,
       std::string(255, 'a') + "\xE4\xB8\x80|", 257, 0},
  };
  for (const Case& c : cases) {
    Shown shown = ShowUtf8(c.text, c.width, c.x);
    EXPECT_EQ(shown.row, c.row) << c.what;
    EXPECT_EQ(sim::CursorX(), c.cursorX) << c.what;
    EXPECT_EQ(sim::CursorY(), c.cursorY) << c.what;
  }
  Shown wide = ShowUtf8(
      "a\xE6\xBC\xA2"
      "b");
  EXPECT_EQ(wide.cells[1], std::make_pair(uint16_t(0x6F22), lead));
  EXPECT_EQ(wide.cells[2], std::make_pair(uint16_t(0x6F22), trail));
  EXPECT_EQ(wide.cells[3], std::make_pair(uint16_t('b'), uint16_t(0)));
}

// The OEM path is today's: one byte a cell, shown in the console's code page 437, one
// WriteConsoleOutputA a row piece; a UTF-8 text makes the same calls in the wide form.
TEST_F(ConsoleTest, AnOemTextStaysBytesAndBothMakeOneCellWriteARowPiece) {
  SetColours(14, 1);
  PrintText("\xC9\xCD\xBB");
  EXPECT_EQ(sim::RowText(0), "\xC9\xCD\xBB");
  EXPECT_EQ(sim::ShownRow(0), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
  NewLine();
  PrintText(T("Gr\xC3\xBC\xC3\x9F"
              "e"),
            Utf8Encoding);
  EXPECT_EQ(sim::ShownRow(1),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(sim::CellAt(2, 1).attr, 0x1E);
  std::vector<std::string> writes;
  for (const sim::Call& call : sim::Calls())
    if (call.name.rfind("WriteConsoleOutput", 0) == 0) writes.push_back(call.name + " " + call.args);
  EXPECT_EQ(writes, (std::vector<std::string>{"WriteConsoleOutputA 0,0 3", "WriteConsoleOutputW 0,1 5"}));
}

// Overwriting half of a full-width character leaves the other half blank on the screen.
TEST_F(ConsoleTest, TheSimulatedConsoleShowsAFullWidthCharacterOnlyWhole) {
  PrintText(T("\xE6\xBC\xA2\xE6\xBC\xA2"), Utf8Encoding);
  sim::SetCursor(1, 0);
  PrintText("x");
  EXPECT_EQ(sim::ShownRow(0), " x\xE6\xBC\xA2");
  CHAR_INFO single[1];
  single[0].Char.UnicodeChar = 0x6F22;  // without its halves marked
  single[0].Attributes = 7;
  SMALL_RECT region = {0, 1, 0, 1};
  ASSERT_TRUE(WriteConsoleOutputW(ConsoleOutput, single, COORD{1, 1}, COORD{0, 0}, &region));
  EXPECT_EQ(sim::ShownRow(1), "\xEF\xBF\xBD");
}
