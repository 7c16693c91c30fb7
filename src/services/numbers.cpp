// Numbers: reading them from text, rounding them, and writing them as text.
#include "services/numbers.h"

#include <cmath>

// ---- The processor's numeric environment.

void SetNumericEnvironment() {
#if defined(__x86_64__) || defined(__i386__)
  // x87: 64-bit significand, round to nearest, exceptions masked.
  unsigned short control = 0x037F;
  __asm__ volatile("fldcw %0" : : "m"(control));
  // SSE: round to nearest, exceptions masked.
  unsigned int mxcsr = 0x1F80;
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
}

// ---- Reading.

// At and beyond this magnitude a number reads as 2^127 with its sign; below
// 10^-4933 it reads as 0.
static const long double HugeNumber = 0x1p127L;
static const int32_t LargestPower = 4932;
static const int32_t SmallestPower = -4933;

// 10^(2^i), i = 0..12; the first five are exact, so any power up to 10^27 is.
static const long double PowersOfTen[] = {1e1L,   1e2L,   1e4L,   1e8L,    1e16L,   1e32L,  1e64L,
                                          1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L, 1e4096L};

static long double PowerOfTen(int32_t exponent) {  // 0 <= exponent <= 8191
  long double power = 1.0L;
  for (int i = 0; exponent != 0; i++, exponent >>= 1) {
    if (exponent & 1) power *= PowersOfTen[i];
  }
  return power;
}

static bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

static int DigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The "&" forms. Choices where the format leaves room:
// - the value is never negative: a top bit set within 16, 32 or 64 bits is
//   just a large number (&HFFFF is 65535, not -1);
// - beyond 64 significant bits, later digits are dropped (towards zero) and
//   only count for the magnitude, as with long decimals;
// - a magnitude of 10^4932 or more gives 2^127, as with decimals;
// - the first byte that is not a digit of the base ends the number, so type
//   suffixes ("%", "&", "!", "#") and anything after them are ignored.
// The bits of one digit that the letter after "&" names, and the position
// past that letter.
static int BaseBits(const Text& text, size_t& i) {
  int bitsPerDigit = 3;
  if (i < text.Size()) {
    unsigned char c = text.At(i);
    if (c == 'H' || c == 'h')
      bitsPerDigit = 4, i++;
    else if (c == 'O' || c == 'o' || c == 'Q' || c == 'q')
      i++;
    else if (c == 'B' || c == 'b')
      bitsPerDigit = 1, i++;
  }
  return bitsPerDigit;
}

static long double ParseBased(const Text& text, size_t i) {
  int bitsPerDigit = BaseBits(text, i);
  const int base = 1 << bitsPerDigit;
  uint64_t value = 0;
  int64_t droppedBits = 0;
  for (; i < text.Size(); i++) {
    int digit = DigitValue(text.At(i));
    if (digit >= base) break;
    for (int bit = bitsPerDigit - 1; bit >= 0; bit--) {
      if (value >> 63) {
        droppedBits++;
      } else {
        value = (value << 1) | (uint64_t)((digit >> bit) & 1);
      }
    }
  }
  // 2^16384 is past every finite long double; 10^4932 is about 2^16383.4.
  if (droppedBits > 16384) return HugeNumber;
  long double number = ldexpl((long double)value, (int)droppedBits);
  return number >= 1e4932L ? HugeNumber : number;
}

long double ParseNumber(const Text& text) {
  SetNumericEnvironment();  // a platform call may have left the processor in another precision
  size_t i = 0;
  while (i < text.Size() && (text.At(i) == ' ' || text.At(i) == '\t' || text.At(i) == '\n')) i++;
  if (i < text.Size() && text.At(i) == '&') return ParseBased(text, i + 1);

  bool negative = false;
  if (i < text.Size() && (text.At(i) == '+' || text.At(i) == '-')) negative = text.At(i++) == '-';

  // The value is digits x 10^scale, from the first 18 significant digits.
  uint64_t digits = 0;
  int32_t significant = 0;
  int64_t scale = 0;
  bool anyDigit = false, point = false;
  for (; i < text.Size(); i++) {
    unsigned char c = text.At(i);
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    anyDigit = true;
    if (significant == 0 && c == '0') {
      if (point) scale--;  // a leading zero only places the point
    } else if (significant < 18) {
      digits = digits * 10 + (uint64_t)(c - '0');
      significant++;
      if (point) scale--;
    } else if (!point) {
      scale++;  // past 18 digits, only the magnitude counts
    }
  }
  if (!anyDigit) return 0;

  if (i < text.Size()) {
    unsigned char c = text.At(i);
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      size_t j = i + 1;
      bool negativeExponent = false;
      if (j < text.Size() && (text.At(j) == '+' || text.At(j) == '-')) negativeExponent = text.At(j++) == '-';
      int32_t exponent = 0;
      for (; j < text.Size() && IsDigit(text.At(j)); j++) {
        exponent = exponent * 10 + (text.At(j) - '0');
        if (exponent > 9999) exponent = 9999;
      }
      scale += negativeExponent ? -exponent : exponent;
    }
  }
  if (digits == 0) return 0;

  // digits lies in [10^(significant-1), 10^significant): settle the limits on
  // powers before any arithmetic can overflow or lose the value.
  int64_t lowPower = significant - 1 + scale;
  if (lowPower >= LargestPower) return negative ? -HugeNumber : HugeNumber;
  if (significant + scale <= SmallestPower) return 0;

  long double number = (long double)digits;
  if (scale > 0) {
    number *= PowerOfTen((int32_t)scale);
  } else if (scale < 0) {
    // In two steps, since 10^-scale may be past the largest long double.
    int64_t down = -scale;
    int32_t first = down > 4000 ? 4000 : (int32_t)down;
    number /= PowerOfTen(first);
    if (down > first) number /= PowerOfTen((int32_t)(down - first));
  }
  if (number >= 1e4932L) number = HugeNumber;
  if (lowPower < SmallestPower && number < 1e-4933L) return 0;
  return negative ? -number : number;
}

bool StartsWithNumber(const Text& text) {
  size_t i = 0;
  while (i < text.Size() && (text.At(i) == ' ' || text.At(i) == '\t' || text.At(i) == '\n')) i++;
  if (i < text.Size() && text.At(i) == '&') {
    int base = 1 << BaseBits(text, ++i);
    return i < text.Size() && DigitValue(text.At(i)) < base;
  }
  if (i < text.Size() && (text.At(i) == '+' || text.At(i) == '-')) i++;
  if (i < text.Size() && text.At(i) == '.') i++;
  return i < text.Size() && IsDigit(text.At(i));
}

// Halves go to the even neighbour. floorl rounds towards minus infinity by
// definition, and value - floorl(value) is exact, so nothing here depends on
// the rounding mode that the processor happens to be in.
long double RoundHalfEven(long double value) {
  if (!std::isfinite(value)) return value;
  long double below = floorl(value);
  long double fraction = value - below;
  if (fraction < 0.5L) return below;
  if (fraction > 0.5L) return below + 1.0L;
  bool even = floorl(below / 2.0L) * 2.0L == below;
  return even ? below : below + 1.0L;
}

// The low 32 bits of a whole number held as a real number.
int32_t LowBits(long double whole) {
  if (!std::isfinite(whole)) return 0;
  long double low = fmodl(whole, 4294967296.0L);
  if (low < 0) low += 4294967296.0L;
  return (int32_t)(uint32_t)low;
}

// ---- Writing.

// The digits of the value, written backwards so that they end just before
// `end`; gives where they start.
static char* DigitsBefore(char* end, uint64_t value) {
  do {
    *--end = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  return end;
}

Text DigitsOf(uint64_t value) {
  char digits[20];
  char* start = DigitsBefore(digits + sizeof digits, value);
  return Text(start, (size_t)(digits + sizeof digits - start));
}

// In a buffer of the caller's, so that writing a number needs no memory.
size_t FormatNumberField(int32_t value, char (&field)[NumberFieldSize]) {
  uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
  char* end = field + NumberFieldSize;
  *--end = ' ';
  char* start = DigitsBefore(end, magnitude);
  *--start = value < 0 ? '-' : ' ';
  size_t count = (size_t)(field + NumberFieldSize - start);
  for (size_t i = 0; i < count; ++i) field[i] = start[i];
  return count;
}

Text WholeText(long double value) {
  if (!(value >= 0 && value < 1.8e19L)) return Text("?");
  return DigitsOf((uint64_t)RoundHalfEven(value));
}

// A positive or negative real number with at most this many significant
// digits, in a form that ParseNumber reads: plain for the usual magnitudes,
// with an exponent beyond them.
Text RealText(long double value, int32_t significant) {
  if (!std::isfinite(value)) return Text("?");
  Text out;
  if (value < 0) {
    out.Append('-');
    value = -value;
  }
  if (value == 0) return Text("0");
  int32_t exponent = 0;
  while (value >= 10) {
    value /= 10;
    ++exponent;
  }
  while (value < 1) {
    value *= 10;
    --exponent;
  }
  long double scale = 1;
  for (int32_t i = 1; i < significant; ++i) scale *= 10;
  uint64_t mantissa = (uint64_t)RoundHalfEven(value * scale);
  if ((long double)mantissa >= scale * 10) {
    mantissa /= 10;
    ++exponent;
  }
  while (mantissa % 10 == 0 && mantissa >= 10) mantissa /= 10;
  Text digits = DigitsOf(mantissa);
  int32_t count = Length(digits);
  if (exponent >= 0 && exponent < 15) {
    out += Mid(digits, 1, exponent + 1);
    for (int32_t i = count; i < exponent + 1; ++i) out.Append('0');
    if (count > exponent + 1) out += Text(".") + Mid(digits, exponent + 2);
  } else if (exponent < 0 && exponent >= -5) {
    out += Text("0.");
    for (int32_t i = -1; i > exponent; --i) out.Append('0');
    out += digits;
  } else {
    out += Mid(digits, 1, 1);
    if (count > 1) out += Text(".") + Mid(digits, 2);
    out += Text(exponent < 0 ? "E-" : "E");
    out += DigitsOf((uint64_t)(exponent < 0 ? -(int64_t)exponent : exponent));
  }
  return out;
}
