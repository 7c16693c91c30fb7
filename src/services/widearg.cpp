// UTF-8 text as UTF-16 for the wide calls at the edges, and back. The programs keep names as
// UTF-8 bytes inside; the wide calls take every name as written, whatever the code page.
#include "services/services.h"

WideArg::WideArg(const Text& text) : empty_(text.Empty()) {
  if (empty_) return;
  int units = MultiByteToWideChar(CP_UTF8, 0, text.Bytes(), (int)text.Size(), nullptr, 0);
  if (units <= 0) return;
  WCHAR* block = (WCHAR*)Scratch(((int64_t)units + 1) * (int64_t)sizeof(WCHAR));
  if (!block) return;
  if (MultiByteToWideChar(CP_UTF8, 0, text.Bytes(), (int)text.Size(), block, units) != units) {
    FreeScratch(block);
    return;
  }
  block[units] = 0;
  units_ = block;
  length_ = units;
}

WideArg::~WideArg() {
  FreeScratch(units_);
}

Text Utf8FromWide(const WCHAR* wide) {
  if (!wide) return Text();
  Text result;
  // A piece at a time through a buffer of its own: no heap block beside the text's. A piece never
  // ends between the two halves of a surrogate pair, which would each become U+FFFD.
  const int PieceUnits = 128;
  char bytes[PieceUnits * 3];
  for (const WCHAR* at = wide; *at;) {
    int count = 0;
    while (count < PieceUnits && at[count]) ++count;
    if (count == PieceUnits && at[count] && at[count - 1] >= 0xD800 && at[count - 1] <= 0xDBFF) --count;
    int made = WideCharToMultiByte(CP_UTF8, 0, at, count, bytes, (int)sizeof bytes, nullptr, nullptr);
    if (made <= 0) return Text();
    result.Append(bytes, (size_t)made);
    at += count;
  }
  return result;
}
