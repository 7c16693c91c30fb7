// Numbers: read from text, rounded, and written as text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/text.h"

// Extended precision, round to nearest; start-up puts it in force, and the
// numeric operations put it back before they compute.
void SetNumericEnvironment();

// ---- Reading and rounding.
long double ParseNumber(const Text& text);
// Whether ParseNumber finds a number at the start of the text, rather than
// giving 0 for want of one.
bool StartsWithNumber(const Text& text);
// Real numbers to whole numbers: nearest, halves to the even neighbour,
// whatever rounding mode the processor is in.
long double RoundHalfEven(long double value);
// The low 32 bits of a whole number held as a real number; 0 for one that is
// not finite.
int32_t LowBits(long double whole);

// ---- Writing.
Text DigitsOf(uint64_t value);
// What WriteNumber writes: the sign position (blank or "-"), up to 10 digits,
// one blank; gives the count of bytes, from the field's start.
constexpr size_t NumberFieldSize = 12;
size_t FormatNumberField(int32_t value, char (&field)[NumberFieldSize]);
// Rounded to a whole number; "?" outside 0 to 1.8e19.
Text WholeText(long double value);
// At most this many significant digits, in a form that ParseNumber reads.
Text RealText(long double value, int32_t significant);
