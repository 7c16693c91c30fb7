// Line unscrambler: the stored form of scrambled settings lines.
#include "shared/shared.h"

// Every byte of the text gives exactly one byte of the output, in both
// directions; a result of -1 wraps to 255 like every other value, so any byte
// round-trips. (Dropping that byte instead would shift every later shift and
// corrupt the rest of the line.) The output length before character i is
// therefore always i - 1. The sum is formed in 64 bits, so lines longer than
// 46,339 characters still round-trip instead of overflowing.
Text ScrambleText(const Text& text, int32_t direction) {
  bool marked = CodeAt(text, 1) == ScrambleMark;
  if (direction == -1 && !marked) return text;
  if (direction == 1 && marked) return text;
  size_t first = direction == -1 ? 1 : 0;
  uint64_t n = text.Size() - first;

  Text output;
  if (direction == 1) output.Append(ScrambleMark);
  for (uint64_t i = 1; i <= n; ++i) {
    int64_t shift = (int64_t)((i * i + (i - 1) + n) % ScrambleModulus);
    int64_t value = (int64_t)text.At(first + i - 1) + direction * shift;
    output.Append((char)(unsigned char)(value & 0xFF));
  }
  return output;
}
