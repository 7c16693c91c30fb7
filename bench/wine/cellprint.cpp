// cellprint SCRIPT
//
// The floor of the intro's printing: the text lines of an intro script (from
// its third line on) printed piece by piece, a piece ending at each blank or
// hyphen, with the console calls that the intro makes and nothing else: for
// each piece a screen buffer information read, one cell write per row part,
// a cursor move and one look at the input; for each line break a screen
// buffer information read, a scroll on the last row and a cursor move.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

HANDLE output, input;

void Print(const char* text, size_t length) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (length == 0 || !GetConsoleScreenBufferInfo(output, &info)) return;
  SHORT x = info.dwCursorPosition.X, y = info.dwCursorPosition.Y;
  CHAR_INFO cells[256];
  while (length > 0) {
    size_t count = length;
    if (count > static_cast<size_t>(info.dwSize.X - x)) count = info.dwSize.X - x;
    if (count > 256) count = 256;
    for (size_t i = 0; i < count; i++) {
      cells[i].Char.AsciiChar = text[i];
      cells[i].Attributes = 0x1E;
    }
    COORD size = {static_cast<SHORT>(count), 1}, origin = {0, 0};
    SMALL_RECT region = {x, y, static_cast<SHORT>(x + count - 1), y};
    WriteConsoleOutputA(output, cells, size, origin, &region);
    text += count;
    length -= count;
    x = static_cast<SHORT>(x + count);
    if (x >= info.dwSize.X) {
      x = 0;
      if (y < info.dwSize.Y - 1) y++;
    }
  }
  SetConsoleCursorPosition(output, COORD{x, y});
}

void Poll() {
  INPUT_RECORD event;
  DWORD count = 0;
  if (PeekConsoleInputA(input, &event, 1, &count) && count > 0) ReadConsoleInputA(input, &event, 1, &count);
}

void LineBreak() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return;
  SHORT y = info.dwCursorPosition.Y;
  if (y + 1 >= info.dwSize.Y) {
    SMALL_RECT moved = {0, 1, static_cast<SHORT>(info.dwSize.X - 1), static_cast<SHORT>(info.dwSize.Y - 1)};
    CHAR_INFO blank;
    blank.Char.AsciiChar = ' ';
    blank.Attributes = 0x1E;
    ScrollConsoleScreenBufferA(output, &moved, nullptr, COORD{0, 0}, &blank);
  } else {
    y++;
  }
  SetConsoleCursorPosition(output, COORD{0, y});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: cellprint SCRIPT\n");
    return 2;
  }
  FILE* script = fopen(argv[1], "rb");
  if (!script) return 1;
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  input = CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  static char line[65536];
  for (int number = 1; fgets(line, sizeof line, script); number++) {
    if (number <= 2) continue;  // the pace and calibration lines
    size_t length = strcspn(line, "\r\n");
    size_t start = 0;
    for (;;) {
      size_t end = start;
      while (end < length && line[end] != ' ' && line[end] != '-') end++;
      // A piece goes out with its delimiter, as the intro prints it.
      Print(line + start, end < length ? end - start + 1 : end - start);
      Poll();
      if (end >= length) break;
      start = end + 1;
    }
    LineBreak();
  }
  fclose(script);
  return 0;
}
