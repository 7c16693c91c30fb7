// Text encodings of an intro script: which one a file is shown in, decided
// once for the whole file, and the characters of a UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/text.h"

// Inside the programs a decoded text is UTF-8 bytes: a UTF-16 file is turned
// into UTF-8 as it is read. An OEM text is bytes shown as the console's glyphs.
enum TextEncoding { OemEncoding, Utf8Encoding, Utf16Encoding };

// Byte 26 (Ctrl+Z) ends a text file's data, as DOS marked the end of a file:
// nothing after it is read.
constexpr unsigned char TextEndByte = 26;

// The byte-order marks that name an encoding at a file's start.
struct ByteOrderMark {
  const char* bytes;
  int32_t size;
};
constexpr ByteOrderMark Utf8Mark = {"\xEF\xBB\xBF", 3};
constexpr ByteOrderMark Utf16LittleEndianMark = {"\xFF\xFE", 2};
constexpr ByteOrderMark Utf16BigEndianMark = {"\xFE\xFF", 2};
bool StartsWithMark(const char* bytes, size_t count, const ByteOrderMark& mark);

struct EncodingFacts {
  TextEncoding encoding = OemEncoding;
  int32_t markSize = 0;      // bytes of the byte-order mark at the start, read past
  bool ansiLetters = false;  // OEM bytes that look like ANSI letters (0xC0 to 0xFF inside words)
  // A UTF-16 big-endian mark, which the programs do not read as UTF-16: the file stays OEM
  // bytes, its mark among them.
  bool bigEndianMark = false;
  // A byte 26 that ends the text while bytes follow it among those looked at, and whether it
  // stands at a line's start (after a CR, or a CR LF). Not for UTF-16, whose bytes are halves
  // of characters.
  bool endByteBeforeMore = false;
  bool endByteAtLineStart = false;
};

// The rule, on a file's bytes, of which those from a byte 26 on are no text: a UTF-8 or
// UTF-16LE byte-order mark says so; without one, text that is valid UTF-8 with
// at least one multi-byte sequence is UTF-8 (code page 437 box drawing never
// is); every other text stays OEM bytes, as scripts have always been shown.
// DecideEncoding (services.h) applies it to a file being read.
EncodingFacts EncodingOf(const char* bytes, size_t count);
EncodingFacts FileEncoding(const Text& name);

// The encoding of the lines that ReadLine gives for a file in this one.
inline TextEncoding LineEncoding(TextEncoding file) {
  return file == Utf16Encoding ? Utf8Encoding : file;
}

// Whether the bytes are valid UTF-8: no overlong form, no surrogate, nothing
// past U+10FFFF.
bool IsUtf8(const char* bytes, size_t count);
// The UTF-8 character at `at` (from 0), moving `at` past it. A byte that
// starts no valid sequence is one U+FFFD.
uint32_t NextCharacter(const Text& text, size_t& at);
// Characters as the console gets them: bytes of an OEM text, code points of a
// UTF-8 one.
int32_t CharacterCount(const Text& text, TextEncoding encoding);
// The console cells that PrintText gives the text on a row wide enough: two for
// a full-width character, one for every other character or byte.
int32_t CellCount(const Text& text, TextEncoding encoding);
// The UTF-8 bytes of a code point (at most 4), and how many.
size_t EncodeUtf8(uint32_t code, unsigned char* bytes);
