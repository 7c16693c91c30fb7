// The encoding rule for intro scripts and the UTF-8 characters of a text.
#include "services/encoding.h"

#include <cstring>

#include "platform/cellwidth.h"

static const uint32_t Replacement = 0xFFFD;

// The sequence at bytes[at] when it is valid UTF-8 (no overlong form, no
// surrogate, nothing past U+10FFFF): its code point and length; length 0 otherwise.
static size_t DecodeAt(const unsigned char* bytes, size_t count, size_t at, uint32_t& code) {
  unsigned char lead = bytes[at];
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (count - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = bytes[at + i];
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  return length;
}

bool IsUtf8(const char* text, size_t count) {
  const unsigned char* bytes = (const unsigned char*)text;
  uint32_t code;
  for (size_t at = 0, length; at < count; at += length)
    if ((length = DecodeAt(bytes, count, at, code)) == 0) return false;
  return true;
}

uint32_t NextCharacter(const Text& text, size_t& at) {
  uint32_t code = 0;
  size_t length = DecodeAt((const unsigned char*)text.Bytes(), text.Size(), at, code);
  if (length == 0) {
    ++at;
    return Replacement;
  }
  at += length;
  return code;
}

int32_t CharacterCount(const Text& text, TextEncoding encoding) {
  if (encoding == OemEncoding) return Length(text);
  int32_t count = 0;
  for (size_t at = 0; at < text.Size(); ++count) NextCharacter(text, at);
  return count;
}

int32_t CellCount(const Text& text, TextEncoding encoding) {
  if (encoding == OemEncoding) return Length(text);
  int32_t cells = 0;
  for (size_t at = 0; at < text.Size();) cells += IsFullWidth(NextCharacter(text, at)) ? 2 : 1;
  return cells;
}

size_t EncodeUtf8(uint32_t code, unsigned char* bytes) {
  if (code < 0x80) {
    bytes[0] = (unsigned char)code;
    return 1;
  }
  if (code < 0x800) {
    bytes[0] = (unsigned char)(0xC0 | code >> 6);
    bytes[1] = (unsigned char)(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    bytes[0] = (unsigned char)(0xE0 | code >> 12);
    bytes[1] = (unsigned char)(0x80 | ((code >> 6) & 0x3F));
    bytes[2] = (unsigned char)(0x80 | (code & 0x3F));
    return 3;
  }
  bytes[0] = (unsigned char)(0xF0 | code >> 18);
  bytes[1] = (unsigned char)(0x80 | ((code >> 12) & 0x3F));
  bytes[2] = (unsigned char)(0x80 | ((code >> 6) & 0x3F));
  bytes[3] = (unsigned char)(0x80 | (code & 0x3F));
  return 4;
}

static bool IsAsciiLetter(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Letters inside words that come only from 0xC0 to 0xFF, never from the
// accented letters of code page 437 (0x80 to 0xA5), are what a script saved
// in an ANSI code page shows.
static bool LooksLikeAnsi(const unsigned char* bytes, size_t count) {
  bool ansi = false;
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] < 0x80) continue;
    bool inWord = (i > 0 && IsAsciiLetter(bytes[i - 1])) || (i + 1 < count && IsAsciiLetter(bytes[i + 1]));
    if (!inWord) continue;
    if (bytes[i] <= 0xA5) return false;
    if (bytes[i] >= 0xC0 && bytes[i] != 0xD7 && bytes[i] != 0xF7) ansi = true;
  }
  return ansi;
}

bool StartsWithMark(const char* bytes, size_t count, const ByteOrderMark& mark) {
  return count >= (size_t)mark.size && memcmp(bytes, mark.bytes, (size_t)mark.size) == 0;
}

EncodingFacts EncodingOf(const char* text, size_t count) {
  const unsigned char* bytes = (const unsigned char*)text;
  EncodingFacts facts;
  if (StartsWithMark(text, count, Utf16LittleEndianMark)) {
    facts.encoding = Utf16Encoding;
    facts.markSize = Utf16LittleEndianMark.size;
    return facts;
  }
  const void* end = memchr(text, TextEndByte, count);
  if (end) {
    size_t size = (size_t)((const char*)end - text);
    facts.endByteBeforeMore = size + 1 < count;
    facts.endByteAtLineStart =
        size >= 1 &&
        (bytes[size - 1] == '\r' || (size >= 2 && bytes[size - 1] == '\n' && bytes[size - 2] == '\r'));
    count = size;  // the text ends there
  }
  if (StartsWithMark(text, count, Utf8Mark)) {
    facts.encoding = Utf8Encoding;
    facts.markSize = Utf8Mark.size;
    return facts;
  }
  facts.bigEndianMark = StartsWithMark(text, count, Utf16BigEndianMark);
  // In valid UTF-8 a byte over 127 belongs to a multi-byte sequence.
  bool multiByte = false;
  for (size_t i = 0; !multiByte && i < count; ++i) multiByte = bytes[i] >= 0x80;
  if (multiByte && IsUtf8(text, count)) {
    facts.encoding = Utf8Encoding;
  } else {
    facts.ansiLetters = LooksLikeAnsi(bytes, count);
  }
  return facts;
}
