// The UTF-8 operations (IsUtf8, NextCharacter, CharacterCount, CellCount, EncodeUtf8) against a
// strict decoder written from RFC 3629, and glibc's mbrtowc beside it where it agrees with the
// RFC (it takes F5 to F7 and values past U+10FFFF, so it is no oracle alone).
//
// Input: the text; its bytes read three at a time are also code points (modulo 0x110000) for
// EncodeUtf8.
#include <clocale>
#include <cwchar>
#include <string>

#include "fuzzkit.h"
#include "platform/cellwidth.h"

namespace {

bool haveUtf8Locale = false;

// The widths that no table of full-width characters may disagree with.
void CheckCellsOf(uint32_t code, int cells) {
  if (code < 0x1100 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFD)
    FUZZ_CHECK(cells == 1, "U+%04X takes %d cells", code, cells);
  const bool cjk = (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xAC00 && code <= 0xD7A3) ||
                   (code >= 0x3041 && code <= 0x3096) || (code >= 0xFF01 && code <= 0xFF60);
  if (cjk) FUZZ_CHECK(cells == 2, "U+%04X takes %d cells", code, cells);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  haveUtf8Locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Text text(bytes.data(), bytes.size());
  const bool valid = fuzzkit::StrictUtf8(bytes);
  // The input's own buffer ends where it does, so a look past its end is caught.
  FUZZ_CHECK(IsUtf8(reinterpret_cast<const char*>(data), size) == valid, "IsUtf8 says %d of %s", !valid,
             fuzzkit::Shown(bytes).c_str());

  // Character by character: the same code point and length, U+FFFD and one byte where no
  // valid sequence starts; every valid sequence encodes back to its own bytes.
  int32_t characters = 0, cells = 0;
  for (size_t at = 0; at < bytes.size(); ++characters) {
    uint32_t want = 0;
    const size_t length = fuzzkit::Utf8SequenceAt(bytes, at, &want);
    size_t next = at;
    const uint32_t got = NextCharacter(text, next);
    FUZZ_CHECK(got == (length ? want : 0xFFFD) && next == at + (length ? length : 1),
               "at byte %zu of %s: U+%04X of %zu bytes instead of U+%04X of %zu", at,
               fuzzkit::Shown(bytes).c_str(), got, next - at, length ? want : 0xFFFD, length ? length : 1);
    if (haveUtf8Locale) {
      std::mbstate_t state{};
      wchar_t wide = 0;
      const size_t taken = std::mbrtowc(&wide, bytes.data() + at, bytes.size() - at, &state);
      // glibc takes every sequence that the RFC takes, as the same character.
      if (length && want != 0) FUZZ_CHECK(taken == length && uint32_t(wide) == want, "mbrtowc disagrees");
      if (taken == size_t(-1) || taken == size_t(-2)) FUZZ_CHECK(!length, "mbrtowc refuses a valid sequence");
    }
    if (length) {
      unsigned char encoded[8] = {};
      const size_t count = EncodeUtf8(want, encoded);
      FUZZ_CHECK(std::string(reinterpret_cast<char*>(encoded), count) == bytes.substr(at, length),
                 "U+%04X encodes to %zu other bytes", want, count);
    }
    const int width = IsFullWidth(got) ? 2 : 1;
    CheckCellsOf(got, width);
    cells += width;
    at = next;
  }
  FUZZ_CHECK(CharacterCount(text, Utf8Encoding) == characters, "%d characters instead of %d",
             CharacterCount(text, Utf8Encoding), characters);
  FUZZ_CHECK(CellCount(text, Utf8Encoding) == cells, "%d cells instead of %d", CellCount(text, Utf8Encoding),
             cells);
  FUZZ_CHECK(
      CharacterCount(text, OemEncoding) == int32_t(size) && CellCount(text, OemEncoding) == int32_t(size),
      "an OEM text of %zu bytes counts otherwise", size);

  // Code points from the bytes: every scalar value encodes as the RFC's table says and decodes back.
  for (size_t at = 0; at + 3 <= size; at += 3) {
    const uint32_t code =
        (uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16) % 0x110000;
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    unsigned char encoded[8] = {};
    const size_t count = EncodeUtf8(code, encoded);
    const std::string got(reinterpret_cast<char*>(encoded), count);
    FUZZ_CHECK(got == fuzzkit::Utf8Of(code), "U+%04X encodes to %s", code, fuzzkit::Shown(got).c_str());
    uint32_t back = 0;
    FUZZ_CHECK(fuzzkit::Utf8SequenceAt(got, 0, &back) == count && back == code, "U+%04X does not decode back",
               code);
  }
  return 0;
}
