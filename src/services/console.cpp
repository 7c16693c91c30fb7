// The console: its handles and modes, output in cells and raw keyboard input.
#include "platform/cellwidth.h"
#include "services/services.h"

HANDLE ConsoleOutput = INVALID_HANDLE_VALUE;
HANDLE ConsoleInput = INVALID_HANDLE_VALUE;
// No key can ever reach the console input: the closing wait would never end.
static bool NoKeyCanCome = true;

static int32_t Foreground = 7;
static int32_t Background = 0;
// The last print filled the buffer's last cell; the scroll that makes room
// for the next row waits until something is printed there.
static bool PendingWrap = false;

// Keys come from the console input whatever standard input is, so a cmd
// "<NUL" leaves the keyboard alone. Wine in a terminal is the exception: when
// the Unix standard input is redirected its console gets no key at all, while
// it looks like an idle one for ever, and the program's standard input is a
// device or a file without a name, which Windows never gives. A nameless pipe
// stays out of the rule: a Windows pipe may have no file name either, and
// there keys do come. A standard input whose type cannot be read could be
// either; it counts as taken, as a wait for a key that cannot come never ends.
static bool InputTakenByUnixRedirection(HANDLE standardInput, bool inputIsConsole) {
  if (inputIsConsole) return false;
  DWORD type = GetFileType(standardInput);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) return true;
  if (type != FILE_TYPE_CHAR && type != FILE_TYPE_DISK) return false;
  char name[MAX_PATH];
  return GetFinalPathNameByHandleA(standardInput, name, sizeof name, 0) == 0 &&
         GetLastError() == ERROR_INVALID_HANDLE;
}

// The console as the program found it, to be put back on every way out. A
// part that could not be read is not known and stays as the run leaves it.
// Each is marked to be put back before it is changed, so a control event that
// comes in between puts it back too.
static HANDLE StandardInput = INVALID_HANDLE_VALUE;
static DWORD InputModeFound = 0;
static DWORD OutputModeFound = 0;
static bool InputModeKnown = false;
static bool OutputModeKnown = false;
static WORD AttributeFound = 0;
static bool AttributeKnown = false;
static bool ColoursSet = false;
static CONSOLE_CURSOR_INFO CursorFound = {0, FALSE};
static bool CursorChanged = false;

// Runs on a thread of the system's when the console is closed or Ctrl+Break
// ends the program; the system's own handling then ends the process.
static BOOL WINAPI RestoreConsoleCtrlHandler(DWORD) {
  RestoreConsole();
  return FALSE;
}

void PrepareConsole(ConsoleUse use) {
  HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE standardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  ConsoleInput = CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD outputMode = 0;
  bool outputIsConsole = GetConsoleMode(standardOutput, &outputMode) != FALSE;
  ConsoleOutput = outputIsConsole ? standardOutput : standardError;
  Foreground = 7;
  Background = 0;
  PendingWrap = false;
  InputModeKnown = OutputModeKnown = AttributeKnown = ColoursSet = CursorChanged = false;
  StandardInput = standardInput;
  if (use == OnlyPrints) {
    NoKeyCanCome = true;
    return;
  }

  OutputModeKnown = outputIsConsole || GetConsoleMode(ConsoleOutput, &outputMode);
  OutputModeFound = outputMode;
  InputModeKnown = GetConsoleMode(standardInput, &InputModeFound) != FALSE;
  CONSOLE_SCREEN_BUFFER_INFO screen;
  AttributeKnown = GetConsoleScreenBufferInfo(ConsoleOutput, &screen) != FALSE;
  AttributeFound = AttributeKnown ? screen.wAttributes : 0;
  SetConsoleCtrlHandler(RestoreConsoleCtrlHandler, TRUE);

  SetConsoleMode(ConsoleOutput, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
  // Raw input: Ctrl+C becomes an ordinary key instead of ending the program.
  bool inputIsConsole = SetConsoleMode(standardInput, 0) != FALSE;
  NoKeyCanCome =
      ConsoleInput == INVALID_HANDLE_VALUE || InputTakenByUnixRedirection(standardInput, inputIsConsole);

  CONSOLE_CURSOR_INFO cursor = {0, FALSE};
  bool found = GetConsoleCursorInfo(ConsoleOutput, &cursor) != FALSE;
  CursorFound = cursor;
  bool shown = found && cursor.dwSize != 0;
  if (!shown) shown = GetConsoleCursorInfo(standardOutput, &cursor) && cursor.dwSize != 0;
  if (!shown) {
    CONSOLE_CURSOR_INFO visible = {10, TRUE};
    // The console takes no size 0 back; what shows of such a cursor is whether it is visible.
    if (CursorFound.dwSize == 0) CursorFound.dwSize = visible.dwSize;
    CursorChanged = found;
    SetConsoleCursorInfo(ConsoleOutput, &visible);
  }
}

void RestoreConsole() {
  if (AttributeKnown && ColoursSet) SetConsoleTextAttribute(ConsoleOutput, AttributeFound);
  if (CursorChanged) SetConsoleCursorInfo(ConsoleOutput, &CursorFound);
  if (OutputModeKnown) SetConsoleMode(ConsoleOutput, OutputModeFound);
  if (InputModeKnown) SetConsoleMode(StandardInput, InputModeFound);
}

bool KeyboardAvailable() {
  return !NoKeyCanCome;
}

bool WriteWhenRedirected(DWORD which, const Text& text) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (!handle || handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode)) return false;
  for (size_t done = 0; done < text.Size();) {
    DWORD written = 0;
    if (!WriteFile(handle, text.Bytes() + done, (DWORD)(text.Size() - done), &written, nullptr) ||
        written == 0)
      break;
    done += written;
  }
  return true;
}

static WORD Attribute() {
  return (WORD)(Foreground + 16 * Background);
}

void SetColours(int32_t foreground, int32_t background) {
  if ((uint32_t)foreground < 16) Foreground = foreground;
  if ((uint32_t)background < 16) Background = background;
  ColoursSet = true;
  SetConsoleTextAttribute(ConsoleOutput, Attribute());
}

static CHAR_INFO Cell(char ch) {
  CHAR_INFO cell;
  cell.Char.UnicodeChar = 0;
  cell.Char.AsciiChar = ch;
  cell.Attributes = Attribute();
  return cell;
}

// The most cells one write carries: a row of a wider buffer goes out in pieces, so the cells
// of a write fit a buffer of their own on the stack whatever the console's width.
static const size_t PieceCells = 256;

static void ScrollUp(SHORT width, SHORT height) {
  SMALL_RECT moved = {0, 1, (SHORT)(width - 1), (SHORT)(height - 1)};
  COORD destination = {0, 0};
  // A buffer of one row has no row below to move up: that row itself moves
  // out of the buffer, so it is blanked like any uncovered last row.
  if (height == 1) {
    moved.Top = 0;
    destination.Y = -1;
  }
  CHAR_INFO blank = Cell(' ');
  ScrollConsoleScreenBufferA(ConsoleOutput, &moved, nullptr, destination, &blank);
}

// A row piece of byte cells, each shown as the console's OEM glyph.
static size_t ByteCells(const Text& text, size_t& done, size_t room, CHAR_INFO* cells) {
  size_t count = text.Size() - done;
  if (count > room) count = room;
  for (size_t i = 0; i < count; ++i) cells[i] = Cell((char)text.At(done + i));
  done += count;
  return count;
}

// A row piece of UTF-8 characters: one cell each, a full-width one in two
// (its leading and trailing half). A character a cell cannot hold (beyond the
// Basic Multilingual Plane, or full width in a buffer one cell wide) is U+FFFD.
// A full-width character that the row's last cell cannot take goes to the
// next row, and that cell stays blank.
static size_t CharacterCells(const Text& text, size_t& done, size_t room, bool rowEnd, bool oneColumn,
                             CHAR_INFO* cells) {
  size_t count = 0;
  while (done < text.Size() && count < room) {
    size_t next = done;
    uint32_t code = NextCharacter(text, next);
    bool wide = IsFullWidth(code);
    if (code > 0xFFFF || (wide && oneColumn)) {
      code = 0xFFFD;
      wide = false;
    }
    CHAR_INFO cell;
    cell.Char.UnicodeChar = (WCHAR)code;
    cell.Attributes = Attribute();
    if (wide && room - count < 2) {
      if (!rowEnd) break;
      cell.Char.UnicodeChar = ' ';
      cells[count++] = cell;
      break;
    }
    if (wide) {
      cells[count] = cell;
      cells[count++].Attributes |= COMMON_LVB_LEADING_BYTE;
      cell.Attributes |= COMMON_LVB_TRAILING_BYTE;
    }
    cells[count++] = cell;
    done = next;
  }
  return count;
}

void PrintText(const Text& text, TextEncoding encoding) {
  if (text.Empty()) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(ConsoleOutput, &info)) return;
  SHORT width = info.dwSize.X, height = info.dwSize.Y;
  if (width < 1 || height < 1) return;
  SHORT x = info.dwCursorPosition.X, y = info.dwCursorPosition.Y;
  CHAR_INFO cells[PieceCells];
  size_t done = 0;
  while (done < text.Size()) {
    if (PendingWrap) {
      PendingWrap = false;
      ScrollUp(width, height);
    }
    size_t room = (size_t)(width - x);
    bool rowEnd = room <= PieceCells;
    if (!rowEnd) room = PieceCells;
    size_t count = encoding == OemEncoding ? ByteCells(text, done, room, cells)
                                           : CharacterCells(text, done, room, rowEnd, width == 1, cells);
    if (count == 0) break;
    COORD size = {(SHORT)count, 1};
    COORD origin = {0, 0};
    SMALL_RECT region = {x, y, (SHORT)(x + count - 1), y};
    if (encoding == OemEncoding)
      WriteConsoleOutputA(ConsoleOutput, cells, size, origin, &region);
    else
      WriteConsoleOutputW(ConsoleOutput, cells, size, origin, &region);
    x = (SHORT)(x + count);
    if (x >= width) {
      x = 0;
      if (y < height - 1)
        ++y;
      else
        PendingWrap = true;
    }
  }
  SetConsoleCursorPosition(ConsoleOutput, COORD{x, y});
}

void NewLine() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(ConsoleOutput, &info)) {
    PendingWrap = false;
    return;
  }
  SHORT y = info.dwCursorPosition.Y;
  if (y + 1 >= info.dwSize.Y) {
    // On the last row the new row comes from scrolling; a pending wrap owes one more.
    if (PendingWrap) ScrollUp(info.dwSize.X, info.dwSize.Y);
    ScrollUp(info.dwSize.X, info.dwSize.Y);
  } else {
    ++y;
  }
  PendingWrap = false;
  SetConsoleCursorPosition(ConsoleOutput, COORD{0, y});
}

// Without a console there is no row; 0 says so in the rewritten script.
int32_t CursorRow() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(ConsoleOutput, &info)) return 0;
  return info.dwCursorPosition.Y + 1;
}

static bool IsModifier(WORD scan) {
  return scan == 0x1D || scan == 0x2A || scan == 0x36 || scan == 0x38 || scan == 0x3A || scan == 0x45 ||
         scan == 0x46;
}

static bool IsLetterKey(WORD scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) || (scan >= 0x2C && scan <= 0x32);
}

// Keys whose character Caps Lock must not change, US layout.
static const struct {
  WORD scan;
  char unshifted, shifted;
} CapsKeys[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'},  {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'}, {0x09, '8', '*'},  {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'}, {0x1A, '[', '{'},  {0x1B, ']', '}'}, {0x27, ';', ':'},
    {0x28, '\'', '"'}, {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x33, ',', '<'}, {0x34, '.', '>'},
    {0x35, '/', '?'},
};

static Text TwoBytes(WORD scan) {
  char bytes[2] = {0, (char)scan};
  return Text(bytes, 2);
}

static Text KeyText(const KEY_EVENT_RECORD& key) {
  char ch = key.uChar.AsciiChar;
  WORD scan = key.wVirtualScanCode;
  DWORD state = key.dwControlKeyState;
  if (ch == 0) {
    if (scan == 1) {
      char escape = (state & CAPSLOCK_ON) ? 27 : 0;
      return Text(&escape, 1);
    }
    return TwoBytes(scan);
  }
  if ((state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) && IsLetterKey(scan)) return TwoBytes(scan);
  if (state & CAPSLOCK_ON) {
    for (const auto& k : CapsKeys) {
      if (k.scan != scan) continue;
      if ((state & SHIFT_PRESSED) && ch == k.unshifted) ch = k.shifted;
      if (!(state & SHIFT_PRESSED) && ch == k.shifted) ch = k.unshifted;
      break;
    }
  }
  return Text(&ch, 1);
}

// The next key text, empty when no key is waiting; false when the console
// input cannot be read at all. found tells whether any record was there.
static bool NextKey(Text* result, bool* found) {
  *found = false;
  for (;;) {
    INPUT_RECORD event;
    DWORD count = 0;
    if (!PeekConsoleInputA(ConsoleInput, &event, 1, &count)) return false;
    if (count == 0) return true;
    *found = true;
    const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
    bool keyPress = event.EventType == KEY_EVENT && key.bKeyDown &&
                    !(IsModifier(key.wVirtualScanCode) && key.uChar.AsciiChar == 0);
    if (keyPress) *result = KeyText(key);
    INPUT_RECORD taken;
    // An event that cannot be removed would be seen again forever.
    if (!ReadConsoleInputA(ConsoleInput, &taken, 1, &count) || count == 0) {
      result->Clear();
      return false;
    }
    if (keyPress) return true;
  }
}

Text PollKey() {
  Text key;
  bool found;
  NextKey(&key, &found);
  return key;
}

// Between looks the wait rests on the console input handle, which is
// signalled as soon as any event is in the buffer; a handle that cannot be
// waited on is looked at every millisecond instead, and so is one whose wait
// ended with no record there at all (conhost can end it so), which would
// otherwise be waited on again at once, for ever. Console input that cannot
// be read ends the wait, which would otherwise hold the media for ever.
Text WaitKey() {
  bool waitable = true;
  bool waited = false;
  SleepMs(1);
  for (;;) {
    Text key;
    bool found;
    if (!NextKey(&key, &found) || !key.Empty()) return key;
    if (waitable && waited && !found) SleepMs(1);
    if (waitable) waitable = WaitForSingleObject(ConsoleInput, INFINITE) != WAIT_FAILED;
    waited = waitable;
    if (!waitable) SleepMs(1);
  }
}
