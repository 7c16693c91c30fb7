// What the fuzz targets share: a scratch folder, a loud check, and the line rules of a text file
// written out a second time, plainly, so that the reader can be compared against them.
#pragma once

#include <iconv.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/shared.h"

// A failed check is a crash to libFuzzer, which then keeps the input.
#define FUZZ_CHECK(condition, ...)                                                       \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, "" __VA_ARGS__);                                              \
      std::fprintf(stderr, "\n");                                                        \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace fuzzkit {

inline std::filesystem::path& ScratchRoot() {
  static std::filesystem::path root;
  return root;
}

inline void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(ScratchRoot(), ignored);
}

// Every input of a run works in one folder, <scratch>/work, made once and removed at the end;
// "..\name" lands in <scratch>. A run that crashed cannot remove its folder, so each folder is
// named after its process and the next run removes those of processes that are gone.
inline void EnterScratchFolder() {
  if (!ScratchRoot().empty()) return;
  // In memory where there is such a folder: every input rewrites a file.
  const std::filesystem::path base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(base, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("orv-fuzz-", 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + 9, nullptr, 10);
    if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
      std::filesystem::remove_all(entry.path(), ignored);
  }
  ScratchRoot() = base / ("orv-fuzz-" + std::to_string(getpid()));
  std::filesystem::remove_all(ScratchRoot(), ignored);
  std::filesystem::create_directories(ScratchRoot() / "work");
  std::filesystem::current_path(ScratchRoot() / "work");
  std::atexit(RemoveScratch);
}

inline std::string Bytes(const Text& text) {
  return std::string(text.Bytes(), text.Size());
}

// Shown in a failure message: printable bytes as they are, the rest as \xNN.
inline std::string Shown(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      shown += char(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    }
  }
  return shown;
}

// Takes an input apart from the front, so that a seed can be written by hand; past the end it
// gives zeros.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() { return uint16_t(Byte() | (Byte() << 8)); }
  std::string Take(size_t count) {
    count = std::min(count, size_ - std::min(at_, size_));
    std::string bytes(reinterpret_cast<const char*>(data_) + at_, count);
    at_ += count;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// ---- The lines that a reader must give for a file's bytes.

constexpr size_t kBlock = 128;

struct ExpectedRead {
  std::vector<std::string> lines;
  size_t reads = 0;  // platform reads it takes to reach the end, one per block
};

// The lines of a text that a reader gives: CR LF or a lone CR ends a line. lastLost: the data
// ended at a failed read, which loses the line it falls into (given as empty).
inline std::vector<std::string> SplitLines(const std::string& data, bool lastLost) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < data.size()) {
    const size_t cr = data.find('\r', pos);
    if (cr == std::string::npos) {
      lines.push_back(lastLost ? std::string() : data.substr(pos));
      break;
    }
    lines.push_back(data.substr(pos, cr - pos));
    pos = cr + 1;
    if (pos < data.size() && data[pos] == '\n') ++pos;
  }
  return lines;
}

// readsThatWork: how many platform reads succeed before every later one fails; -1 when all do.
// Byte 26 ends the data; a read that fails ends it too and loses the line it falls into.
inline ExpectedRead LinesOf(const std::string& file, long readsThatWork) {
  ExpectedRead expected;
  std::string data;
  bool failed = false;
  for (size_t start = 0;; start += kBlock) {
    ++expected.reads;
    if (readsThatWork >= 0 && long(expected.reads) > readsThatWork) {
      failed = true;
      break;
    }
    const std::string piece = start < file.size() ? file.substr(start, kBlock) : std::string();
    if (piece.empty()) break;
    const size_t eof = piece.find('\x1a');
    data += piece.substr(0, eof);
    if (eof != std::string::npos) break;  // nothing after it is ever read
  }
  expected.lines = SplitLines(data, failed);
  return expected;
}

// ---- UTF-8 as RFC 3629 defines it (its byte syntax and its table of the four forms), written
// apart from the programs' decoder so that the two can be compared.

// The length of the valid sequence at text[at] and its code point in *code; 0 where none
// starts there.
inline size_t Utf8SequenceAt(const std::string& text, size_t at, uint32_t* code) {
  // UTF8-1 to UTF8-4: the range of the first byte, the range of the second, the length.
  static const struct {
    uint8_t firstLow, firstHigh, secondLow, secondHigh;
    size_t length;
  } forms[] = {
      {0x00, 0x7F, 0x00, 0x00, 1}, {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
      {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
      {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  const uint8_t first = uint8_t(text[at]);
  for (const auto& form : forms) {
    if (first < form.firstLow || first > form.firstHigh) continue;
    if (text.size() - at < form.length) return 0;
    for (size_t i = 1; i < form.length; ++i) {
      const uint8_t byte = uint8_t(text[at + i]);
      const uint8_t low = i == 1 ? form.secondLow : 0x80, high = i == 1 ? form.secondHigh : 0xBF;
      if (byte < low || byte > high) return 0;
    }
    static const uint8_t leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t value = first & leadBits[form.length];
    for (size_t i = 1; i < form.length; ++i) value = value << 6 | (uint8_t(text[at + i]) & 0x3F);
    *code = value;
    return form.length;
  }
  return 0;
}

inline bool StrictUtf8(const std::string& text) {
  uint32_t code;
  for (size_t at = 0, length; at < text.size(); at += length)
    if ((length = Utf8SequenceAt(text, at, &code)) == 0) return false;
  return true;
}

// The characters of a text, U+FFFD for each byte that starts no valid sequence.
inline std::vector<uint32_t> Utf8Characters(const std::string& text) {
  std::vector<uint32_t> characters;
  uint32_t code = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceAt(text, at, &code);
    characters.push_back(length ? code : 0xFFFD);
    at += length ? length : 1;
  }
  return characters;
}

// A scalar value (not a surrogate, at most U+10FFFF) in UTF-8.
inline std::string Utf8Of(uint32_t code) {
  std::string bytes;
  if (code < 0x80) {
    bytes += char(code);
  } else if (code < 0x800) {
    bytes += char(0xC0 | code >> 6);
    bytes += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    bytes += char(0xE0 | code >> 12);
    bytes += char(0x80 | (code >> 6 & 0x3F));
    bytes += char(0x80 | (code & 0x3F));
  } else {
    bytes += char(0xF0 | code >> 18);
    bytes += char(0x80 | (code >> 12 & 0x3F));
    bytes += char(0x80 | (code >> 6 & 0x3F));
    bytes += char(0x80 | (code & 0x3F));
  }
  return bytes;
}

// ---- The legacy code pages 1252, 1251, 437 and 850 as glibc's iconv has them, apart from the
// programs and the simulated platform; a byte that a page leaves undefined is the code point of
// the same number, as Windows' tables have it.

inline std::string LegacyToUtf8(const std::string& bytes, unsigned page) {
  static const struct {
    unsigned page;
    const char* name;
  } names[] = {{1252, "CP1252"}, {1251, "CP1251"}, {437, "IBM437"}, {850, "IBM850"}};
  static std::string highHalf[4][128];  // the UTF-8 of bytes 0x80 to 0xFF, read once
  int which = -1;
  for (int i = 0; i < 4; ++i)
    if (names[i].page == page) which = i;
  FUZZ_CHECK(which >= 0, "no table for code page %u", page);
  if (highHalf[which][0].empty()) {
    iconv_t convert = iconv_open("UTF-8", names[which].name);
    FUZZ_CHECK(convert != iconv_t(-1), "iconv has no %s", names[which].name);
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      char in = char(byte), out[8];
      char *from = &in, *to = out;
      size_t inLeft = 1, outLeft = sizeof out;
      iconv(convert, nullptr, nullptr, nullptr, nullptr);
      const bool defined = iconv(convert, &from, &inLeft, &to, &outLeft) != size_t(-1);
      highHalf[which][byte - 0x80] = defined ? std::string(out, size_t(to - out)) : Utf8Of(uint32_t(byte));
    }
    iconv_close(convert);
  }
  std::string converted;
  for (char c : bytes)
    converted += uint8_t(c) < 0x80 ? std::string(1, c) : highHalf[which][uint8_t(c) - 0x80];
  return converted;
}

// ---- Lower-casing and the stored form of scrambled lines.

inline unsigned char LowerByte(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  static const unsigned char capitals[][2] = {{0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82},
                                              {0x99, 0x94}, {0x9A, 0x81}, {0xA5, 0xA4}};
  for (const auto& pair : capitals)
    if (c == pair[0]) return pair[1];
  return c;
}

inline std::string Lowered(std::string text) {
  for (char& c : text) c = char(LowerByte((unsigned char)c));
  return text;
}

// The shift of character i (from 1) of a plain line of n characters.
inline int ShiftOf(uint64_t i, uint64_t n) {
  return int((i * i + (i - 1) + n) % uint64_t(ScrambleModulus));
}

// A stored line without its marker back to plain text; every byte gives one byte.
inline std::string Unscrambled(const std::string& body) {
  std::string plain = body;
  for (size_t i = 0; i < plain.size(); ++i)
    plain[i] = char((unsigned char)plain[i] - ShiftOf(i + 1, plain.size()));
  return plain;
}

}  // namespace fuzzkit
