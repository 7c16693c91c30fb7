// The console: standard handles, the screen buffer and its calls, the title, the input queue.
#include <algorithm>
#include <stdexcept>

#include "platform/cellwidth.h"
#include "sim/world.h"

namespace sim {
namespace detail {

namespace {

const char* const kStdNames[3] = {"<stdin>", "<stdout>", "<stderr>"};

struct Rect {
  int left, top, right, bottom;
  bool Empty() const { return right < left || bottom < top; }
};

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

Rect FromSmall(const SMALL_RECT& r) {
  return Rect{r.Left, r.Top, r.Right, r.Bottom};
}

Rect WholeBuffer() {
  return Rect{0, 0, W().width - 1, W().height - 1};
}

Cell& CellRef(int x, int y) {
  return W().cells[size_t(y) * size_t(W().width) + size_t(x)];
}

// A console handle of the wanted kind, or null with the error set as the console sets it.
Handle* Console(HANDLE h, Kind kind) {
  Handle* handle = Find(h);
  if (W().noConsole || !handle || handle->kind != kind) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return handle;
}

Handle* AnyConsole(HANDLE h) {
  Handle* handle = Find(h);
  if (W().noConsole || !handle || (handle->kind != Kind::ConsoleIn && handle->kind != Kind::ConsoleOut)) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return handle;
}

void ScrollUpOneRow() {
  World& w = W();
  std::copy(w.cells.begin() + w.width, w.cells.end(), w.cells.begin());
  std::fill(w.cells.end() - w.width, w.cells.end(), Cell{' ', w.attribute});
}

void LineFeed() {
  World& w = W();
  if (w.cursorY + 1 < w.height)
    ++w.cursorY;
  else
    ScrollUpOneRow();
}

// The cursor past a cell just written, to the next row at the end of one when output wraps.
void CursorOn() {
  World& w = W();
  if (++w.cursorX < w.width) return;
  if (w.outputMode & ENABLE_WRAP_AT_EOL_OUTPUT) {
    w.cursorX = 0;
    LineFeed();
  } else {
    w.cursorX = w.width - 1;
  }
}

void PutByte(char ch) {
  World& w = W();
  CellRef(w.cursorX, w.cursorY) = Cell{ch, w.attribute};
  CursorOn();
}

// A unit of a W call; a full-width character takes two cells, its leading and trailing half,
// and moves to the next row first where only one cell is left.
void PutUnit(uint16_t unit) {
  World& w = W();
  const char ch = unit < 0x80 ? char(unit) : '?';
  if (IsFullWidth(unit) && w.width > 1) {
    if (w.cursorX + 1 >= w.width) {
      CellRef(w.cursorX, w.cursorY) = Cell{' ', w.attribute};
      CursorOn();
    }
    CellRef(w.cursorX, w.cursorY) = Cell{ch, uint16_t(w.attribute | COMMON_LVB_LEADING_BYTE), unit};
    CursorOn();
    CellRef(w.cursorX, w.cursorY) = Cell{ch, uint16_t(w.attribute | COMMON_LVB_TRAILING_BYTE), unit};
  } else {
    CellRef(w.cursorX, w.cursorY) = Cell{ch, w.attribute, unit};
  }
  CursorOn();
}

// A plausible virtual-key code for a scan code of the US layout; 0 when none is known.
WORD VirtualKeyOf(WORD scan) {
  static const char* const rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static const WORD rowStart[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r) {
    const WORD length = WORD(std::char_traits<char>::length(rows[r]));
    if (scan >= rowStart[r] && scan < rowStart[r] + length) return WORD(rows[r][scan - rowStart[r]]);
  }
  if (scan >= 0x02 && scan <= 0x0A) return WORD('1' + scan - 0x02);
  if (scan >= 0x3B && scan <= 0x44) return WORD(0x70 + scan - 0x3B);  // F1 to F10
  static const struct {
    WORD scan, vk;
  } others[] = {{0x01, 0x1B}, {0x0B, '0'},  {0x0C, 0xBD}, {0x0D, 0xBB}, {0x0E, 0x08}, {0x0F, 0x09},
                {0x1A, 0xDB}, {0x1B, 0xDD}, {0x1C, 0x0D}, {0x1D, 0x11}, {0x27, 0xBA}, {0x28, 0xDE},
                {0x29, 0xC0}, {0x2A, 0x10}, {0x2B, 0xDC}, {0x33, 0xBC}, {0x34, 0xBE}, {0x35, 0xBF},
                {0x36, 0x10}, {0x37, 0x6A}, {0x38, 0x12}, {0x39, 0x20}, {0x3A, 0x14}, {0x45, 0x90},
                {0x46, 0x91}, {0x47, 0x24}, {0x48, 0x26}, {0x49, 0x21}, {0x4B, 0x25}, {0x4D, 0x27},
                {0x4F, 0x23}, {0x50, 0x28}, {0x51, 0x22}, {0x52, 0x2D}, {0x53, 0x2E}, {0x57, 0x7A},
                {0x58, 0x7B}};
  for (const auto& o : others)
    if (o.scan == scan) return o.vk;
  return 0;
}

INPUT_RECORD KeyRecord(bool down, char ch, WORD scan, DWORD state) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = VirtualKeyOf(scan);
  record.Event.KeyEvent.wVirtualScanCode = scan;
  record.Event.KeyEvent.uChar.UnicodeChar = 0;
  record.Event.KeyEvent.uChar.AsciiChar = ch;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

std::string RectText(const SMALL_RECT& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom);
}

std::string CoordText(COORD c) {
  return std::to_string(c.X) + "," + std::to_string(c.Y);
}

}  // namespace

uint32_t Cp437(unsigned char byte) {
  std::u16string wide;
  Widen(437, std::string(1, char(byte)), wide);
  return wide[0];
}

void ResetConsole() {
  World& w = W();
  w.width = 80;
  w.height = 25;
  w.cells.assign(size_t(w.width) * size_t(w.height), Cell{' ', 7});
  w.cursorX = w.cursorY = 0;
  w.attribute = 7;
  w.outputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  w.inputMode = 0x1F7;  // every input mode but window and terminal input, as a new console has
  w.cursor = CONSOLE_CURSOR_INFO{25, TRUE};
  w.title = u"launcher";
  w.noConsole = false;
  w.writeSizes.clear();
  w.input.clear();
  w.emptyWakes = w.emptyReads = 0;
  w.ctrlHandlers.clear();
  w.ignoresCtrlC = false;
  w.unnamedInput = 0;
  for (int i = 0; i < 3; ++i) {
    w.redirected[i] = false;
    w.redirectedBytes[i].clear();
    Handle console;
    console.kind = i == 0 ? Kind::ConsoleIn : Kind::ConsoleOut;
    console.name = kStdNames[i];
    console.access = GENERIC_READ | GENERIC_WRITE;
    w.handles[kStdConsole[i]] = console;
    Handle file;
    file.kind = Kind::Redirected;
    file.name = kStdNames[i];
    file.access = i == 0 ? GENERIC_READ : GENERIC_WRITE;
    file.std = i;
    w.handles[kStdRedirected[i]] = file;
  }
}

HANDLE OpenConsoleByName(const std::string& name) {
  World& w = W();
  if (w.noConsole) return nullptr;
  Handle handle;
  handle.kind = name == "CONIN$" ? Kind::ConsoleIn : Kind::ConsoleOut;
  handle.name = name;
  handle.access = GENERIC_READ | GENERIC_WRITE;
  const uintptr_t value = w.nextHandle;
  w.nextHandle += 4;
  w.handles[value] = handle;
  return (HANDLE)value;
}

// WriteFile on a console output handle: the bytes go to the cursor as the console's output mode says.
// Bytes of WriteFile, or with wide the units of WriteConsoleW: the same control characters.
template <typename Unit>
void ConsoleWriteUnits(const Unit* units, DWORD count, bool wide) {
  World& w = W();
  const bool processed = w.outputMode & ENABLE_PROCESSED_OUTPUT;
  for (DWORD i = 0; i < count; ++i) {
    const uint32_t ch = uint32_t(units[i]) & (wide ? 0xFFFF : 0xFF);
    if (processed && ch == '\r') {
      w.cursorX = 0;
    } else if (processed && ch == '\n') {
      LineFeed();
    } else if (processed && ch == '\b') {
      if (w.cursorX > 0) --w.cursorX;
    } else if (processed && ch == '\a') {
    } else if (processed && ch == '\t') {
      do PutByte(' ');
      while (w.cursorX % 8 != 0);
    } else if (wide) {
      PutUnit(uint16_t(ch));
    } else {
      PutByte(char(ch));
    }
  }
}

void ConsoleWriteBytes(const char* bytes, DWORD count) {
  ConsoleWriteUnits(bytes, count, false);
}

}  // namespace detail

using detail::W;

void SetBufferSize(int width, int height) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767)
    throw std::invalid_argument("SetBufferSize: each side must be 1 to 32767 cells");
  detail::World& w = W();
  w.width = width;
  w.height = height;
  w.cells.assign(size_t(width) * size_t(height), Cell{' ', 7});
  w.cursorX = std::min(w.cursorX, width - 1);
  w.cursorY = std::min(w.cursorY, height - 1);
}

void SetCursor(int x, int y) {
  W().cursorX = std::clamp(x, 0, W().width - 1);
  W().cursorY = std::clamp(y, 0, W().height - 1);
}

Cell CellAt(int x, int y) {
  if (x < 0 || y < 0 || x >= W().width || y >= W().height)
    throw std::out_of_range("CellAt outside the buffer");
  return detail::CellRef(x, y);
}

std::string RowText(int y) {
  if (y < 0 || y >= W().height) throw std::out_of_range("RowText outside the buffer");
  std::string row;
  for (int x = 0; x < W().width; ++x) row += detail::CellRef(x, y).ch;
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

std::string ShownRow(int y) {
  if (y < 0 || y >= W().height) throw std::out_of_range("ShownRow outside the buffer");
  std::string row;
  const int width = W().width;
  for (int x = 0; x < width; ++x) {
    const Cell& cell = detail::CellRef(x, y);
    uint32_t code;
    if (cell.unicode == 0) {
      code = detail::Cp437(static_cast<unsigned char>(cell.ch));
    } else if (cell.attr & COMMON_LVB_TRAILING_BYTE) {
      const Cell* before = x > 0 ? &detail::CellRef(x - 1, y) : nullptr;
      if (before && (before->attr & COMMON_LVB_LEADING_BYTE) && before->unicode == cell.unicode) continue;
      code = ' ';
    } else if (cell.attr & COMMON_LVB_LEADING_BYTE) {
      const Cell* after = x + 1 < width ? &detail::CellRef(x + 1, y) : nullptr;
      const bool whole = after && (after->attr & COMMON_LVB_TRAILING_BYTE) && after->unicode == cell.unicode;
      code = whole ? cell.unicode : ' ';
    } else if (IsFullWidth(cell.unicode) || (cell.unicode >= 0xD800 && cell.unicode < 0xE000)) {
      code = 0xFFFD;
    } else {
      code = cell.unicode;
    }
    detail::AppendUtf8(row, code);
  }
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

int CursorX() {
  return W().cursorX;
}
int CursorY() {
  return W().cursorY;
}
uint16_t TextAttribute() {
  return W().attribute;
}
void SetTitle(const std::string& title) {
  detail::Widen(CP_OEMCP, title, W().title);
  detail::ShowTerminalTitle();
}
void SetTitle(const std::u16string& title) {
  W().title = title;
  detail::ShowTerminalTitle();
}
DWORD OutputMode() {
  return W().outputMode;
}
DWORD InputMode() {
  return W().inputMode;
}
CONSOLE_CURSOR_INFO Cursor() {
  return W().cursor;
}
void SetCursorInfo(DWORD size, BOOL visible) {
  W().cursor = CONSOLE_CURSOR_INFO{size, visible};
}
std::string ConsoleState::Text() const {
  return "input mode " + detail::Hex(inputMode) + ", output mode " + detail::Hex(outputMode) +
         ", attribute " + detail::Hex(attribute) + ", cursor " + std::to_string(cursorSize) +
         (cursorVisible ? " shown" : " hidden");
}
ConsoleState StateOfConsole() {
  const detail::World& w = W();
  return ConsoleState{w.inputMode, w.outputMode, w.attribute, w.cursor.dwSize, w.cursor.bVisible};
}
void SetConsoleState(const ConsoleState& state) {
  detail::World& w = W();
  w.inputMode = state.inputMode;
  w.outputMode = state.outputMode;
  w.attribute = state.attribute;
  w.cursor = CONSOLE_CURSOR_INFO{state.cursorSize, state.cursorVisible};
}

void DeliverCtrlEvent(DWORD event) {
  const bool ends = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (event == CTRL_C_EVENT && W().ignoresCtrlC) return;
  // A handler may change the list; each one registered when the event came is asked once.
  const std::vector<PHANDLER_ROUTINE> handlers = W().ctrlHandlers;
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    if ((*it)(event)) {
      if (!ends) return;
      break;
    }
  ExitProcess(ControlExitCode);
}
size_t CtrlHandlers() {
  return W().ctrlHandlers.size();
}
std::vector<int> WriteSizes() {
  return W().writeSizes;
}

void RedirectStdInput(bool redirected) {
  W().redirected[0] = redirected;
  W().unnamedInput = 0;
}
void RedirectStdInputUnnamed(DWORD fileType) {
  W().redirected[0] = true;
  W().unnamedInput = fileType;
}
void RedirectStdOutput(bool redirected) {
  W().redirected[1] = redirected;
}
void RedirectStdError(bool redirected) {
  W().redirected[2] = redirected;
}
void NoConsole(bool none) {
  W().noConsole = none;
}

std::string RedirectedBytes(DWORD which) {
  const int i = which == STD_INPUT_HANDLE    ? 0
                : which == STD_OUTPUT_HANDLE ? 1
                : which == STD_ERROR_HANDLE  ? 2
                                             : -1;
  if (i < 0)
    throw std::invalid_argument(
        "RedirectedBytes takes STD_INPUT_HANDLE, STD_OUTPUT_HANDLE or STD_ERROR_HANDLE");
  return W().redirectedBytes[i];
}

void WakeWithoutInput(int waits) {
  W().emptyWakes = waits;
}

void ReadNothing(int reads) {
  W().emptyReads = reads;
}

void PushEvent(const INPUT_RECORD& event) {
  W().input.push_back(event);
}

void PushKey(char ch, WORD scan, DWORD state) {
  PushKeyDown(ch, scan, state);
  PushKeyUp(ch, scan, state);
}

void PushKeyDown(char ch, WORD scan, DWORD state) {
  W().input.push_back(detail::KeyRecord(true, ch, scan, state));
}
void PushKeyUp(char ch, WORD scan, DWORD state) {
  W().input.push_back(detail::KeyRecord(false, ch, scan, state));
}

void PushMouse() {
  INPUT_RECORD record{};
  record.EventType = MOUSE_EVENT;
  record.Event.MouseEvent.dwMousePosition = COORD{10, 5};
  record.Event.MouseEvent.dwEventFlags = 0x1;  // moved
  W().input.push_back(record);
}

void PushFocus() {
  INPUT_RECORD record{};
  record.EventType = FOCUS_EVENT;
  record.Event.FocusEvent.bSetFocus = TRUE;
  W().input.push_back(record);
}

size_t PendingEvents() {
  return W().input.size();
}

}  // namespace sim

// ---- Win32: standard handles and modes.

using sim::detail::CallFails;
using sim::detail::Handle;
using sim::detail::HandleName;
using sim::detail::Kind;
using sim::detail::Log;
using sim::detail::SetError;

HANDLE GetStdHandle(DWORD which) {
  if (CallFails("GetStdHandle", std::to_string(int32_t(which)))) return INVALID_HANDLE_VALUE;
  sim::detail::World& w = sim::detail::W();
  const int i = which == STD_INPUT_HANDLE    ? 0
                : which == STD_OUTPUT_HANDLE ? 1
                : which == STD_ERROR_HANDLE  ? 2
                                             : -1;
  if (i < 0) {
    SetError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  if (w.noConsole) return nullptr;
  return (HANDLE)(w.redirected[i] ? sim::detail::kStdRedirected[i] : sim::detail::kStdConsole[i]);
}

BOOL GetConsoleMode(HANDLE console, LPDWORD mode) {
  if (CallFails("GetConsoleMode", HandleName(console))) return FALSE;
  Handle* h = sim::detail::AnyConsole(console);
  if (!h) return FALSE;
  if (!mode) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *mode = h->kind == Kind::ConsoleIn ? sim::detail::W().inputMode : sim::detail::W().outputMode;
  return TRUE;
}

BOOL SetConsoleMode(HANDLE console, DWORD mode) {
  if (CallFails("SetConsoleMode", HandleName(console) + "|" + sim::detail::Hex(mode))) return FALSE;
  Handle* h = sim::detail::AnyConsole(console);
  if (!h) return FALSE;
  const bool input = h->kind == Kind::ConsoleIn;
  if (mode & ~DWORD(input ? 0x3FF : 0x1F)) {  // bits the console does not know
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  (input ? sim::detail::W().inputMode : sim::detail::W().outputMode) = mode;
  return TRUE;
}

DWORD GetFileType(HANDLE file) {
  if (CallFails("GetFileType", HandleName(file))) return FILE_TYPE_UNKNOWN;
  const Handle* h = sim::detail::Find(file);
  if (!h) {
    SetError(ERROR_INVALID_HANDLE);
    return FILE_TYPE_UNKNOWN;
  }
  SetError(ERROR_SUCCESS);
  if (h->kind == Kind::Redirected && h->std == 0 && sim::detail::W().unnamedInput)
    return sim::detail::W().unnamedInput;
  const bool character = h->kind == Kind::ConsoleIn || h->kind == Kind::ConsoleOut ||
                         (h->kind == Kind::Redirected && h->std == 0);
  return character ? FILE_TYPE_CHAR : FILE_TYPE_DISK;
}

DWORD GetFinalPathNameByHandleA(HANDLE file, LPSTR path, DWORD size, DWORD flags) {
  if (CallFails("GetFinalPathNameByHandleA",
                HandleName(file) + "|" + std::to_string(size) + "|" + sim::detail::Hex(flags)))
    return 0;
  const Handle* h = sim::detail::Find(file);
  if (!h || h->kind == Kind::ConsoleIn || h->kind == Kind::ConsoleOut) {
    SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (h->kind == Kind::Redirected && h->std == 0) {
    SetError(sim::detail::W().unnamedInput != 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_FUNCTION);
    return 0;
  }
  const std::string name = "\\\\?\\" + h->name;
  if (!path || size <= name.size()) return DWORD(name.size() + 1);
  std::copy(name.begin(), name.end(), path);
  path[name.size()] = '\0';
  return DWORD(name.size());
}

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  if (CallFails("SetConsoleCtrlHandler",
                std::string(handler ? "routine" : "(null)") + "|" + (add ? "1" : "0")))
    return FALSE;
  sim::detail::World& w = sim::detail::W();
  if (!handler) {
    w.ignoresCtrlC = add != FALSE;
    return TRUE;
  }
  if (add) {
    w.ctrlHandlers.push_back(handler);
    return TRUE;
  }
  for (auto it = w.ctrlHandlers.rbegin(); it != w.ctrlHandlers.rend(); ++it)
    if (*it == handler) {
      w.ctrlHandlers.erase(std::next(it).base());
      return TRUE;
    }
  SetError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// ---- Win32: the screen buffer.

BOOL GetConsoleCursorInfo(HANDLE console, PCONSOLE_CURSOR_INFO info) {
  if (CallFails("GetConsoleCursorInfo", HandleName(console))) return FALSE;
  if (!sim::detail::Console(console, Kind::ConsoleOut)) return FALSE;
  if (!info) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *info = sim::detail::W().cursor;
  return TRUE;
}

BOOL SetConsoleCursorInfo(HANDLE console, const CONSOLE_CURSOR_INFO* info) {
  if (CallFails("SetConsoleCursorInfo",
                HandleName(console) + "|" +
                    (info ? std::to_string(info->dwSize) + "|" + std::to_string(info->bVisible)
                          : std::string("(null)"))))
    return FALSE;
  if (!sim::detail::Console(console, Kind::ConsoleOut)) return FALSE;
  if (!info || info->dwSize < 1 || info->dwSize > 100) {  // a percentage of the cell
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  sim::detail::W().cursor = CONSOLE_CURSOR_INFO{info->dwSize, info->bVisible ? TRUE : FALSE};
  return TRUE;
}

BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes) {
  if (CallFails("SetConsoleTextAttribute", HandleName(console) + "|" + sim::detail::Hex(attributes)))
    return FALSE;
  if (!sim::detail::Console(console, Kind::ConsoleOut)) return FALSE;
  sim::detail::W().attribute = attributes;
  return TRUE;
}

BOOL GetConsoleScreenBufferInfo(HANDLE console, PCONSOLE_SCREEN_BUFFER_INFO info) {
  if (CallFails("GetConsoleScreenBufferInfo", HandleName(console))) return FALSE;
  if (!sim::detail::Console(console, Kind::ConsoleOut)) return FALSE;
  if (!info) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const sim::detail::World& w = sim::detail::W();
  const SHORT rows = SHORT(std::min(w.height, 25));
  info->dwSize = COORD{SHORT(w.width), SHORT(w.height)};
  info->dwCursorPosition = COORD{SHORT(w.cursorX), SHORT(w.cursorY)};
  info->wAttributes = w.attribute;
  info->srWindow = SMALL_RECT{0, 0, SHORT(w.width - 1), SHORT(rows - 1)};
  info->dwMaximumWindowSize = COORD{SHORT(w.width), rows};
  return TRUE;
}

namespace sim {
namespace detail {

BOOL WriteCells(CallName name, bool wide, HANDLE console, const CHAR_INFO* buffer, COORD bufferSize,
                COORD bufferCoord, PSMALL_RECT writeRegion) {
  using sim::detail::Rect;
  const std::string at = writeRegion
                             ? std::to_string(writeRegion->Left) + "," + std::to_string(writeRegion->Top)
                             : std::string("(null)");
  sim::detail::World& w = sim::detail::W();
  // The cells written are known only at the end; the log line gets them there.
  auto done = [&](int cells, const std::string& at) {
    sim::detail::AmendLastArgs(at + " " + std::to_string(cells));
    w.writeSizes.push_back(cells);
  };
  if (CallFails(name, at + " 0")) return FALSE;
  if (!sim::detail::Console(console, Kind::ConsoleOut)) {
    done(0, at);
    return FALSE;
  }
  if (!buffer || !writeRegion) {
    SetError(ERROR_INVALID_PARAMETER);
    done(0, at);
    return FALSE;
  }
  const Rect asked = sim::detail::FromSmall(*writeRegion);
  // The cells that lie in the screen buffer and whose source lies within the source buffer.
  const Rect source{asked.left - bufferCoord.X, asked.top - bufferCoord.Y,
                    asked.left - bufferCoord.X + bufferSize.X - 1,
                    asked.top - bufferCoord.Y + bufferSize.Y - 1};
  const Rect target =
      sim::detail::Intersect(sim::detail::Intersect(asked, sim::detail::WholeBuffer()), source);
  int cells = 0;
  if (!target.Empty()) {
    for (int y = target.top; y <= target.bottom; ++y) {
      for (int x = target.left; x <= target.right; ++x) {
        const CHAR_INFO& from = buffer[size_t(bufferCoord.Y + y - asked.top) * size_t(bufferSize.X) +
                                       size_t(bufferCoord.X + x - asked.left)];
        sim::Cell& cell = sim::detail::CellRef(x, y);
        if (wide) {
          const uint16_t unit = from.Char.UnicodeChar;
          cell = sim::Cell{unit < 0x80 ? char(unit) : '?', from.Attributes, unit};
        } else {
          cell = sim::Cell{from.Char.AsciiChar, from.Attributes};
        }
      }
    }
    cells = (target.right - target.left + 1) * (target.bottom - target.top + 1);
  }
  *writeRegion = SMALL_RECT{SHORT(target.left), SHORT(target.top), SHORT(target.right), SHORT(target.bottom)};
  done(cells, at);
  return TRUE;
}

}  // namespace detail
}  // namespace sim

BOOL WriteConsoleW(HANDLE console, LPCVOID buffer, DWORD count, LPDWORD written, LPVOID reserved) {
  if (CallFails("WriteConsoleW", HandleName(console) + "|" + std::to_string(count))) return FALSE;
  if (written) *written = 0;
  if (!sim::detail::Console(console, Kind::ConsoleOut)) return FALSE;
  if (!written || reserved || (count > 0 && !buffer)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  sim::detail::ConsoleWriteUnits(static_cast<const WCHAR*>(buffer), count, true);
  *written = count;
  return TRUE;
}

BOOL WriteConsoleOutputA(HANDLE console, const CHAR_INFO* buffer, COORD bufferSize, COORD bufferCoord,
                         PSMALL_RECT writeRegion) {
  return sim::detail::WriteCells("WriteConsoleOutputA", false, console, buffer, bufferSize, bufferCoord,
                                 writeRegion);
}

BOOL WriteConsoleOutputW(HANDLE console, const CHAR_INFO* buffer, COORD bufferSize, COORD bufferCoord,
                         PSMALL_RECT writeRegion) {
  return sim::detail::WriteCells("WriteConsoleOutputW", true, console, buffer, bufferSize, bufferCoord,
                                 writeRegion);
}

BOOL ScrollConsoleScreenBufferA(HANDLE console, const SMALL_RECT* scrollRect, const SMALL_RECT* clipRect,
                                COORD destination, const CHAR_INFO* fill) {
  using sim::detail::Rect;
  if (CallFails(
          "ScrollConsoleScreenBufferA",
          HandleName(console) + "|" + (scrollRect ? sim::detail::RectText(*scrollRect) : "(null)") + "|" +
              (clipRect ? sim::detail::RectText(*clipRect) : "(null)") + "|" +
              sim::detail::CoordText(destination) + "|" +
              (fill ? std::to_string(int(fill->Char.AsciiChar)) + "," + sim::detail::Hex(fill->Attributes)
                    : "(null)")))
    return FALSE;
  if (!sim::detail::Console(console, Kind::ConsoleOut)) return FALSE;
  if (!scrollRect || !fill) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Rect whole = sim::detail::WholeBuffer();
  const Rect asked = sim::detail::FromSmall(*scrollRect);
  const Rect source = sim::detail::Intersect(asked, whole);
  if (source.Empty()) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A source cut at its top or left moves the destination by as much, so each cell keeps its offset.
  const int toX = destination.X + (source.left - asked.left);
  const int toY = destination.Y + (source.top - asked.top);
  const int width = source.right - source.left + 1;
  const int height = source.bottom - source.top + 1;
  const Rect clip = clipRect ? sim::detail::Intersect(sim::detail::FromSmall(*clipRect), whole) : whole;
  std::vector<sim::Cell> moved;
  moved.reserve(size_t(width) * size_t(height));
  for (int y = source.top; y <= source.bottom; ++y)
    for (int x = source.left; x <= source.right; ++x) moved.push_back(sim::detail::CellRef(x, y));
  const Rect filled = sim::detail::Intersect(source, clip);
  for (int y = filled.top; y <= filled.bottom; ++y)
    for (int x = filled.left; x <= filled.right; ++x)
      sim::detail::CellRef(x, y) = sim::Cell{fill->Char.AsciiChar, fill->Attributes};
  const Rect target = sim::detail::Intersect(Rect{toX, toY, toX + width - 1, toY + height - 1}, clip);
  for (int y = target.top; y <= target.bottom; ++y)
    for (int x = target.left; x <= target.right; ++x)
      sim::detail::CellRef(x, y) = moved[size_t(y - toY) * size_t(width) + size_t(x - toX)];
  return TRUE;
}

BOOL SetConsoleCursorPosition(HANDLE console, COORD position) {
  if (CallFails("SetConsoleCursorPosition", HandleName(console) + "|" + sim::detail::CoordText(position)))
    return FALSE;
  if (!sim::detail::Console(console, Kind::ConsoleOut)) return FALSE;
  sim::detail::World& w = sim::detail::W();
  if (position.X < 0 || position.Y < 0 || position.X >= w.width || position.Y >= w.height) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  w.cursorX = position.X;
  w.cursorY = position.Y;
  return TRUE;
}

namespace {

// Windows 10 gives 0 for a title that does not fit the size given, and leaves the terminating
// zero out when the title fills it exactly.
template <typename Unit, typename String>
DWORD CopyTitle(const String& text, Unit* title, DWORD size) {
  if (sim::detail::W().noConsole) {
    SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (size > 0 && !title) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (text.size() > size) {
    SetError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), title);
  if (text.size() < size) title[text.size()] = 0;
  return DWORD(text.size());
}

}  // namespace

DWORD GetConsoleTitleA(LPSTR title, DWORD size) {
  if (CallFails("GetConsoleTitleA", std::to_string(size))) return 0;
  return CopyTitle(sim::detail::Narrow(CP_OEMCP, sim::detail::W().title), title, size);
}

DWORD GetConsoleTitleW(LPWSTR title, DWORD size) {
  if (CallFails("GetConsoleTitleW", std::to_string(size))) return 0;
  return CopyTitle(sim::detail::W().title, title, size);
}

// ---- Win32: console input.

BOOL PeekConsoleInputA(HANDLE console, PINPUT_RECORD buffer, DWORD length, LPDWORD read) {
  if (CallFails("PeekConsoleInputA", HandleName(console) + "|" + std::to_string(length))) return FALSE;
  if (!sim::detail::Console(console, Kind::ConsoleIn)) return FALSE;
  sim::detail::World& w = sim::detail::W();
  if (!read || (length > 0 && !buffer)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD n = DWORD(std::min<size_t>(length, w.input.size()));
  std::copy_n(w.input.begin(), n, buffer);
  *read = n;
  return TRUE;
}

BOOL ReadConsoleInputA(HANDLE console, PINPUT_RECORD buffer, DWORD length, LPDWORD read) {
  if (CallFails("ReadConsoleInputA", HandleName(console) + "|" + std::to_string(length))) return FALSE;
  sim::detail::World& w = sim::detail::W();
  for (;;) {
    if (!sim::detail::Console(console, Kind::ConsoleIn)) return FALSE;
    if (!read || (length > 0 && !buffer)) {
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (w.emptyReads > 0) {
      --w.emptyReads;
      *read = 0;
      return TRUE;
    }
    if (length == 0 || !w.input.empty()) break;
    // The queue is empty: the call waits, and only a scheduled action can bring an event.
    if (!sim::detail::AdvanceToNextAction("ReadConsoleInputA waiting for input"))
      throw sim::Hang{"ReadConsoleInputA waits for input and nothing is scheduled"};
  }
  const DWORD n = DWORD(std::min<size_t>(length, w.input.size()));
  std::copy_n(w.input.begin(), n, buffer);
  w.input.erase(w.input.begin(), w.input.begin() + n);
  *read = n;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  if (CallFails("WaitForSingleObject", HandleName(object) + "|" + std::to_string(milliseconds)))
    return WAIT_FAILED;
  sim::detail::World& w = sim::detail::W();
  if (!sim::detail::Console(object, Kind::ConsoleIn)) {
    SetError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (w.emptyWakes > 0) {
    --w.emptyWakes;
    return WAIT_OBJECT_0;
  }
  const double end = w.nowNs + double(milliseconds) * 1e6;
  // The handle is signalled while the queue holds an event; only a scheduled action can bring one.
  while (w.input.empty()) {
    double next = -1;
    for (const sim::detail::Scheduled& s : w.scheduled)
      if (next < 0 || s.ns < next) next = s.ns;
    if (milliseconds == INFINITE) {
      if (next < 0) throw sim::Hang{"WaitForSingleObject waits for console input and nothing is scheduled"};
    } else if (next < 0 || next > end) {
      sim::detail::Advance(end - w.nowNs, "WaitForSingleObject waiting for console input");
      return w.input.empty() ? WAIT_TIMEOUT : WAIT_OBJECT_0;
    }
    sim::detail::Advance(next - w.nowNs, "WaitForSingleObject waiting for console input");
  }
  return WAIT_OBJECT_0;
}
