// What introkit prints, on a console or into a file.
#include "introkit/kit.h"

// Characters a console write carries.
static const DWORD WideRoom = 256;

static bool WriteWide(HANDLE handle, const WCHAR* wide, DWORD count) {
  DWORD written = 0;
  return WriteConsoleW(handle, wide, count, &written, nullptr) && written == count;
}

// A console shows bytes in its own code page, not in the programs' UTF-8: there the text goes
// as characters. A line that is not valid UTF-8 (an OEM script's, quoted) is decided as a
// script is, as a whole: each byte shows as the console's glyph for it. A character beyond
// U+FFFF, which a console cell cannot hold, shows as U+FFFD. False where the handle is no
// console.
static bool WriteToConsole(HANDLE handle, const Text& text) {
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return false;
  UINT page = GetConsoleOutputCP();
  WCHAR wide[WideRoom];
  DWORD count = 0;
  for (size_t line = 0; line < text.Size();) {
    size_t end = line;
    while (end < text.Size() && text.At(end) != '\n') ++end;
    if (end < text.Size()) ++end;
    bool utf8 = IsUtf8(text.Bytes() + line, end - line);
    for (size_t at = line; at < end;) {
      size_t start = at;
      uint32_t code = utf8 ? NextCharacter(text, at) : (unsigned char)text.At(at++);
      if (!utf8 && code >= 0x80) {
        WCHAR glyph = 0;
        code = page && MultiByteToWideChar(page, 0, text.Bytes() + start, 1, &glyph, 1) == 1 ? glyph : '?';
      }
      wide[count++] = (WCHAR)(code > 0xFFFF ? 0xFFFD : code);
      if (count == WideRoom) {
        if (!WriteWide(handle, wide, count)) return true;
        count = 0;
      }
    }
    line = end;
  }
  if (count) WriteWide(handle, wide, count);
  return true;
}

void WriteOutput(DWORD which, const Text& text) {
  if (!WriteWhenRedirected(which, text)) WriteToConsole(GetStdHandle(which), text);
}
