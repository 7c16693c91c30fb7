// PrintText and NewLine over arbitrary OEM and UTF-8 texts and screen-buffer geometries, with
// colour changes, resizes and cursor moves by others in between: every write lies inside the buffer
// and holds 1 to 256 cells, every byte of an OEM text lands in exactly one cell, the characters of
// a UTF-8 text land in order, a full-width one in two cells and never split at the last column,
// and the cells, the cursor and the pending wrap at the last cell follow the printing rules.
#include <string>
#include <vector>

#include "fuzzkit.h"
#include "platform/cellwidth.h"
#include "sim/sim.h"

namespace {

// The screen as the printing rules leave it.
struct Screen {
  int width = 80, height = 25;
  std::vector<sim::Cell> cells = std::vector<sim::Cell>(80 * 25, sim::Cell{' ', 7});
  int x = 0, y = 0;
  bool pendingWrap = false;
  int foreground = 7, background = 0;

  uint16_t Attribute() const { return uint16_t(foreground + 16 * background); }
  sim::Cell& At(int column, int row) { return cells[size_t(row) * size_t(width) + size_t(column)]; }

  void Resize(int w, int h) {
    width = w;
    height = h;
    cells.assign(size_t(w) * size_t(h), sim::Cell{' ', 7});
    x = std::min(x, w - 1);
    y = std::min(y, h - 1);
  }

  // In a buffer of one row the row itself scrolls out and comes back blank.
  void ScrollUp() {
    std::copy(cells.begin() + width, cells.end(), cells.begin());
    std::fill(cells.end() - width, cells.end(), sim::Cell{' ', Attribute()});
  }

  // Moves the cursor on past cells just written; past the last cell the scroll waits for the
  // next print.
  void Advance(int cells) {
    x += cells;
    if (x >= width) {
      x = 0;
      if (y < height - 1)
        ++y;
      else
        pendingWrap = true;
    }
  }

  void WrapIfPending() {
    if (pendingWrap) {
      pendingWrap = false;
      ScrollUp();
    }
  }

  // Gives the cells written.
  size_t Print(const std::string& text) {
    for (char c : text) {
      WrapIfPending();
      At(x, y) = sim::Cell{c, Attribute()};
      Advance(1);
    }
    return text.size();
  }

  // A character that a cell cannot hold (past U+FFFF, or full width in a buffer one cell wide)
  // is U+FFFD; a full-width one that the last cell of a row cannot take leaves it blank and goes
  // to the next row.
  size_t PrintCharacters(const std::string& text) {
    size_t written = 0;
    for (uint32_t code : fuzzkit::Utf8Characters(text)) {
      bool wide = IsFullWidth(code);
      if (code > 0xFFFF || (wide && width == 1)) {
        code = 0xFFFD;
        wide = false;
      }
      WrapIfPending();
      if (wide && x == width - 1) {
        At(x, y) = sim::Cell{' ', Attribute(), ' '};
        Advance(1);
        ++written;
        WrapIfPending();
      }
      const char ch = code < 0x80 ? char(code) : '?';
      if (wide) {
        At(x, y) = sim::Cell{ch, uint16_t(Attribute() | COMMON_LVB_LEADING_BYTE), uint16_t(code)};
        At(x + 1, y) = sim::Cell{ch, uint16_t(Attribute() | COMMON_LVB_TRAILING_BYTE), uint16_t(code)};
      } else {
        At(x, y) = sim::Cell{ch, Attribute(), uint16_t(code)};
      }
      Advance(wide ? 2 : 1);
      written += wide ? 2 : 1;
    }
    return written;
  }

  void NewLine() {
    if (y + 1 >= height) {
      if (pendingWrap) ScrollUp();
      ScrollUp();
    } else {
      ++y;
    }
    x = 0;
    pendingWrap = false;
  }
};

// A geometry: a flags byte (bit 0: up to the widest buffer), the width as a word, the height as a
// byte; a buffer holds at most 32,767 cells (4,096 unless it is one row), so that each input stays quick.
void Geometry(fuzzkit::Input& in, int* width, int* height) {
  const bool wide = in.Byte() & 1;
  *width = 1 + in.Word() % (wide ? 32767 : 300);
  *height = 1 + in.Byte() % std::max(1, std::min(30, 4096 / *width));
}

void CheckCells(Screen& screen) {
  for (int row = 0; row < screen.height; ++row)
    for (int column = 0; column < screen.width; ++column) {
      const sim::Cell got = sim::CellAt(column, row), want = screen.At(column, row);
      FUZZ_CHECK(got.ch == want.ch && got.attr == want.attr && got.unicode == want.unicode,
                 "cell %d,%d of %dx%d holds %02x/%x/U+%04X instead of %02x/%x/U+%04X", column, row,
                 screen.width, screen.height, (unsigned char)got.ch, got.attr, got.unicode,
                 (unsigned char)want.ch, want.attr, want.unicode);
      FUZZ_CHECK(column < screen.width - 1 || !(got.attr & COMMON_LVB_LEADING_BYTE),
                 "a full-width character split at the last column of row %d", row);
    }
}

// The writes logged since call number from: inside the buffer, 1 to 256 cells each; their sum.
size_t CheckWrites(const Screen& screen, size_t from) {
  const std::vector<sim::Call>& calls = sim::Calls();
  size_t total = 0;
  for (size_t i = from; i < calls.size(); ++i) {
    if (calls[i].name != "WriteConsoleOutputA" && calls[i].name != "WriteConsoleOutputW") continue;
    int x = -1, y = -1, cells = -1;
    FUZZ_CHECK(std::sscanf(calls[i].args.c_str(), "%d,%d %d", &x, &y, &cells) == 3, "log %s",
               calls[i].args.c_str());
    FUZZ_CHECK(x >= 0 && x < screen.width && y >= 0 && y < screen.height,
               "a write at %d,%d in a %dx%d buffer", x, y, screen.width, screen.height);
    FUZZ_CHECK(cells >= 1 && cells <= 256, "a write of %d cells", cells);
    total += size_t(cells);
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzkit::Input in(data, size);
  sim::Reset();
  StartUp();
  Screen screen;
  int width, height;
  Geometry(in, &width, &height);
  sim::SetBufferSize(width, height);
  screen.Resize(width, height);
  const int x = in.Word() % width;
  const int y = in.Byte() % height;
  sim::SetCursor(x, y);
  screen.x = x;
  screen.y = y;

  // Operations, each a byte and its arguments: 0-4 print an OEM text and 10 a UTF-8 one (its
  // length as a word, then the bytes), 5-6 new line, 7 colours (two bytes), 8 resize (a geometry),
  // 9 move the cursor (a word and a byte).
  for (int op = 0; op < 64 && !in.Empty(); ++op) {
    const size_t from = sim::Calls().size();
    size_t printed = 0;
    switch (in.Byte() % 11) {
      case 7: {
        const int foreground = in.Byte() % 20 - 2;
        const int background = in.Byte() % 20 - 2;
        SetColours(foreground, background);
        if (foreground >= 0 && foreground < 16) screen.foreground = foreground;
        if (background >= 0 && background < 16) screen.background = background;
        FUZZ_CHECK(sim::TextAttribute() == screen.Attribute());
        break;
      }
      case 8:  // the user resizes the buffer, which clears it
        CheckCells(screen);
        Geometry(in, &width, &height);
        sim::SetBufferSize(width, height);
        screen.Resize(width, height);
        break;
      case 9: {  // another program moves the cursor
        const int column = in.Word() % screen.width;
        const int row = in.Byte() % screen.height;
        sim::SetCursor(column, row);
        screen.x = column;
        screen.y = row;
        break;
      }
      case 5:
      case 6:
        NewLine();
        screen.NewLine();
        break;
      case 10: {
        const std::string text = in.Take(in.Word() % 701);
        PrintText(Text(text.data(), text.size()), Utf8Encoding);
        printed = screen.PrintCharacters(text);
        break;
      }
      default: {
        const std::string text = in.Take(in.Word() % 701);
        PrintText(Text(text.data(), text.size()));
        printed = screen.Print(text);
        break;
      }
    }
    const size_t written = CheckWrites(screen, from);
    FUZZ_CHECK(written == printed, "%zu cells written instead of %zu", written, printed);
    FUZZ_CHECK(sim::CursorX() == screen.x && sim::CursorY() == screen.y, "cursor at %d,%d instead of %d,%d",
               sim::CursorX(), sim::CursorY(), screen.x, screen.y);
    FUZZ_CHECK(CursorRow() == screen.y + 1);
  }
  CheckCells(screen);
  return 0;
}
