// ParseNumber over arbitrary bytes: always a finite number, and the number that the text's
// leading decimal or "&" form stands for, as the C library (or plain arithmetic) reads it.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzzkit.h"

namespace {

const long double kHuge = ldexpl(1.0L, 127);
const long double kLargest = 1e4932L;    // from here on, the cap
const long double kSmallest = 1e-4933L;  // below this, 0

bool Near(long double a, long double b, long double tolerance) {
  return fabsl(a - b) <= tolerance * fabsl(b);
}

// Whether value is what a number whose true value is exact may be read as: digits beyond what
// the reader keeps cost up to tolerance; near either limit both sides of it will do.
bool Acceptable(long double value, long double exact, long double tolerance) {
  const long double magnitude = fabsl(exact);
  const bool negative = std::signbit(exact);
  const long double capped = negative ? -kHuge : kHuge;
  const bool close = Near(value, exact, tolerance) && std::signbit(value) == negative;
  if (magnitude >= kLargest * (1 + tolerance)) return value == capped;
  if (magnitude >= kLargest * (1 - tolerance)) return value == capped || close;
  if (magnitude < kSmallest * (1 - tolerance)) return value == 0;
  if (magnitude < kSmallest * (1 + tolerance)) return value == 0 || close;
  return close;
}

int DigitOf(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The "&" forms: whole numbers in base 16, 8 or 2, never negative.
void CheckBased(const std::string& text, size_t i, long double value) {
  int base = 8;
  if (i < text.size()) {
    const char c = text[i];
    if (c == 'H' || c == 'h')
      base = 16, ++i;
    else if (c == 'O' || c == 'o' || c == 'Q' || c == 'q')
      ++i;
    else if (c == 'B' || c == 'b')
      base = 2, ++i;
  }
  unsigned __int128 exact = 0;
  long double approximate = 0;
  bool fits = true;
  for (; i < text.size() && DigitOf((unsigned char)text[i]) < base; ++i) {
    const int digit = DigitOf((unsigned char)text[i]);
    approximate = approximate * base + digit;
    exact = exact * unsigned(base) + unsigned(digit);
    if (exact >> 64) fits = false;
  }
  if (fits) {
    FUZZ_CHECK(value == (long double)(uint64_t)exact, "%s: %.21Lg instead of %llu",
               fuzzkit::Shown(text).c_str(), value, (unsigned long long)(uint64_t)exact);
    return;
  }
  FUZZ_CHECK(Acceptable(value, approximate, 1e-12L), "%s: %.21Lg instead of about %.21Lg",
             fuzzkit::Shown(text).c_str(), value, approximate);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const long double value = ParseNumber(Text(text.data(), text.size()));
  FUZZ_CHECK(std::isfinite(value) && fabsl(value) < kLargest, "%s gives %Lg", fuzzkit::Shown(text).c_str(),
             value);

  size_t i = text.find_first_not_of(std::string(" \t\n"));
  if (i == std::string::npos) i = text.size();
  if (i < text.size() && text[i] == '&') {
    CheckBased(text, i + 1, value);
    return 0;
  }

  // The decimal form, rewritten as a plain one for strtold: sign, digits, exponent.
  std::string plain;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
  bool point = false, anyDigit = false;
  long fractionDigits = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    anyDigit = true;
    plain += c;
    fractionDigits += point;
  }
  if (!anyDigit) {
    FUZZ_CHECK(value == 0, "%s holds no digit but gives %Lg", fuzzkit::Shown(text).c_str(), value);
    return 0;
  }
  long exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > 9999) exponent = 9999;
    }
    if (negative) exponent = -exponent;
  }
  plain += "e" + std::to_string(exponent - fractionDigits);
  const long double exact = strtold(plain.c_str(), nullptr);
  // 18 significant digits and a few roundings of the scaling cost well under 1e-15.
  FUZZ_CHECK(Acceptable(value, exact, 1e-15L), "%s gives %.21Lg, %s is %.21Lg", fuzzkit::Shown(text).c_str(),
             value, plain.c_str(), exact);
  return 0;
}
