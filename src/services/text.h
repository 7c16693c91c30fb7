// Text: a byte string of any length, positions from 1, compared byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

// A short text lives inside the value itself; a longer one on the process
// heap. When memory runs out a text keeps what it had, so no operation ever
// fails loudly.
struct Text {
  // Most lines of a script or a settings file fit, so reading them makes no heap call.
  static const size_t SmallCapacity = 103;

  Text() { small_[0] = 0; }
  Text(const char* zeroTerminated);
  Text(const char* bytes, size_t count);
  Text(const Text& other);
  Text(Text&& other) noexcept;
  ~Text();
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;

  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  const char* Bytes() const { return Data(); }                                   // always zero-terminated
  unsigned char At(size_t index) const { return (unsigned char)Data()[index]; }  // from 0, unchecked
  // For platform calls: the empty text goes as a null pointer.
  const char* Arg() const { return size_ ? Data() : nullptr; }

  void Append(const char* bytes, size_t count);
  void Append(char byte) { Append(&byte, 1); }
  Text& operator+=(const Text& other) {
    Append(other.Bytes(), other.size_);
    return *this;
  }
  void Clear() {
    size_ = 0;
    Data()[0] = 0;
  }
  void Release();  // give the storage back

 private:
  bool Reserve(size_t capacity);
  void Take(Text& other);
  char* Data() { return heap_ ? heap_ : small_; }
  const char* Data() const { return heap_ ? heap_ : small_; }
  char* heap_ = nullptr;  // null while the bytes fit in small_
  size_t size_ = 0;
  size_t capacity_ = SmallCapacity;
  char small_[SmallCapacity + 1];
};

Text operator+(const Text& a, const Text& b);
bool operator==(const Text& a, const Text& b);
inline bool operator!=(const Text& a, const Text& b) {
  return !(a == b);
}

// Text operations, positions from 1.
Text Lower(const Text& text);
int32_t Find(int32_t start, const Text& text, const Text& pattern);
int32_t FindAny(int32_t start, const Text& text, const Text& set);
Text Mid(const Text& text, int32_t start, int32_t count = -1);
Text Right(const Text& text, int32_t n);
Text TrimLeft(const Text& text);
Text TrimRight(const Text& text);
int32_t Length(const Text& text);
int32_t CodeAt(const Text& text, int32_t position);
Text CharOf(int32_t code);
Text TextFromBuffer(const char* buffer);
