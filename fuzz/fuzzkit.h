// What the fuzz targets share: a scratch folder, a loud check, and the line rules of a text file
// written out a second time, plainly, so that the reader can be compared against them.
#pragma once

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
  size_t pos = 0;
  while (pos < data.size()) {
    const size_t cr = data.find('\r', pos);
    if (cr == std::string::npos) {
      expected.lines.push_back(failed ? std::string() : data.substr(pos));
      break;
    }
    expected.lines.push_back(data.substr(pos, cr - pos));
    pos = cr + 1;
    if (pos < data.size() && data[pos] == '\n') ++pos;
  }
  return expected;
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
