// The Text value type and the text operations.
#include "services/text.h"

#include <cmath>
#include <cstring>

#include "services/platform.h"

// ---- Storage.

// Positions and lengths are 32-bit signed numbers, so no text grows past what
// they can name; a larger request fails like an allocation that runs out.
static const size_t MaxTextSize = 0x7FFFFFFF;

// The heap that gave the blocks out. A block goes back there without the heap being asked for
// again, which could fail and keep the block for the rest of the run.
static HANDLE TextHeap = nullptr;

bool Text::Reserve(size_t capacity) {
  if (capacity <= capacity_) return true;
  if (capacity > MaxTextSize) return false;
  // Growth by half again keeps a text built byte by byte linear in its length.
  size_t grown = capacity_ + capacity_ / 2;
  if (grown > MaxTextSize) grown = MaxTextSize;
  if (grown < capacity) grown = capacity;
  HANDLE heap = GetProcessHeap();
  if (!heap) return false;
  void* fresh = heap_ ? HeapReAlloc(heap, 0, heap_, grown + 1) : HeapAlloc(heap, 0, grown + 1);
  if (!fresh && grown > capacity) {  // the generous size failed: try the exact one
    grown = capacity;
    fresh = heap_ ? HeapReAlloc(heap, 0, heap_, grown + 1) : HeapAlloc(heap, 0, grown + 1);
  }
  if (!fresh) return false;  // a failed HeapReAlloc leaves the old block as it was
  TextHeap = heap;
  if (!heap_) memcpy(fresh, small_, size_);
  heap_ = (char*)fresh;
  capacity_ = grown;
  heap_[size_] = 0;
  return true;
}

// Copies between ranges that do not overlap, eight bytes at a time, the last
// eight taken whole even where they overlap the ones before. Most appends are
// short, and for them a call of the system's memmove costs more than the copy.
static void CopyApart(char* to, const char* from, size_t count) {
  uint64_t word;
  if (count < 8) {
    for (; count > 0; count--) *to++ = *from++;
    return;
  }
  for (size_t done = 0; done + 8 < count; done += 8) {
    memcpy(&word, from + done, 8);
    memcpy(to + done, &word, 8);
  }
  memcpy(&word, from + count - 8, 8);
  memcpy(to + count - 8, &word, 8);
}

void Text::Append(const char* bytes, size_t count) {
  if (!bytes || count == 0) return;
  if (count <= capacity_ - size_) {  // room enough: no storage moves
    char* data = Data();
    char* end = data + size_;
    uintptr_t from = (uintptr_t)bytes, to = (uintptr_t)end;
    if (from + count <= to || from >= to + count)
      CopyApart(end, bytes, count);
    else
      memmove(end, bytes, count);  // bytes that reach into the room being filled
    size_ += count;
    data[size_] = 0;
    return;
  }
  if (count > MaxTextSize - size_) return;
  // The bytes may lie inside this very text; find them again after a move.
  uintptr_t from = (uintptr_t)bytes, own = (uintptr_t)Data();
  bool inside = from >= own && from < own + capacity_ + 1;
  size_t offset = inside ? (size_t)(from - own) : 0;
  if (!Reserve(size_ + count)) return;
  char* data = Data();
  if (inside) bytes = data + offset;
  memmove(data + size_, bytes, count);
  size_ += count;
  data[size_] = 0;
}

Text::Text(const char* zeroTerminated) : Text() {
  if (zeroTerminated) Append(zeroTerminated, strlen(zeroTerminated));
}

Text::Text(const char* bytes, size_t count) : Text() {
  Append(bytes, count);
}

Text::Text(const Text& other) : Text() {
  Append(other.Bytes(), other.size_);
}

// Takes the other text's bytes, leaving it empty; this text holds nothing on the heap.
void Text::Take(Text& other) {
  heap_ = other.heap_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  if (!heap_) memcpy(small_, other.small_, size_ + 1);
  other.heap_ = nullptr;
  other.Release();
}

Text::Text(Text&& other) noexcept {
  Take(other);
}

Text::~Text() {
  Release();
}

Text& Text::operator=(const Text& other) {
  if (this == &other) return *this;
  // Make room first, so that a failed allocation leaves this text as it was.
  if (!Reserve(other.size_)) return *this;
  Clear();
  Append(other.Bytes(), other.size_);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this == &other) return *this;
  Release();
  Take(other);
  return *this;
}

void Text::Release() {
  if (heap_) HeapFree(TextHeap, 0, heap_);
  heap_ = nullptr;
  size_ = 0;
  capacity_ = SmallCapacity;
  small_[0] = 0;
}

Text operator+(const Text& a, const Text& b) {
  Text joined(a);
  joined += b;
  return joined;
}

bool operator==(const Text& a, const Text& b) {
  return a.Size() == b.Size() && memcmp(a.Bytes(), b.Bytes(), a.Size()) == 0;
}

// ---- Searching, cutting, trimming.

// Out-of-range positions and counts are read as unsigned 32-bit numbers, so a
// negative one is simply "too far".
static size_t AsUnsigned(int32_t value) {
  return (size_t)(uint32_t)value;
}

static unsigned char LowerByte(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return (unsigned char)(c + 32);
  switch (c) {  // the capital letters of code page 437
    case 0x80:
      return 0x87;
    case 0x8E:
      return 0x84;
    case 0x8F:
      return 0x86;
    case 0x90:
      return 0x82;
    case 0x99:
      return 0x94;
    case 0x9A:
      return 0x81;
    case 0xA5:
      return 0xA4;
    default:
      return c;
  }
}

Text Lower(const Text& text) {
  Text lowered(text);
  if (lowered.Size() != text.Size()) return lowered;  // out of memory: nothing to lower
  char* bytes = (char*)lowered.Bytes();               // our own heap block, not a constant
  for (size_t i = 0; i < lowered.Size(); i++) bytes[i] = (char)LowerByte((unsigned char)bytes[i]);
  return lowered;
}

int32_t Find(int32_t start, const Text& text, const Text& pattern) {
  size_t from = AsUnsigned(start);
  if (text.Empty() || from == 0 || from > text.Size()) return 0;
  if (pattern.Empty()) return start;
  if (pattern.Size() > text.Size()) return 0;
  size_t last = text.Size() - pattern.Size();  // the last index at which the pattern still fits
  const char* bytes = text.Bytes();
  for (size_t i = from - 1; i <= last; i++) {
    const void* hit = memchr(bytes + i, pattern.At(0), last - i + 1);
    if (!hit) return 0;
    i = (size_t)((const char*)hit - bytes);
    if (memcmp(bytes + i, pattern.Bytes(), pattern.Size()) == 0) return (int32_t)(i + 1);
  }
  return 0;
}

int32_t FindAny(int32_t start, const Text& text, const Text& set) {
  size_t from = AsUnsigned(start);
  if (text.Empty() || from == 0 || from > text.Size()) return 0;
  if (set.Empty()) return start;
  bool member[256] = {};
  for (size_t i = 0; i < set.Size(); i++) member[set.At(i)] = true;
  for (size_t i = from - 1; i < text.Size(); i++) {
    if (member[text.At(i)]) return (int32_t)(i + 1);
  }
  return 0;
}

Text Mid(const Text& text, int32_t start, int32_t count) {
  size_t from = AsUnsigned(start);
  if (from == 0 || from > text.Size()) return Text();
  size_t left = text.Size() - (from - 1);
  size_t take = AsUnsigned(count);
  if (take > left) take = left;
  return Text(text.Bytes() + from - 1, take);
}

Text Right(const Text& text, int32_t n) {
  size_t take = AsUnsigned(n);
  if (take >= text.Size()) return text;
  return Text(text.Bytes() + text.Size() - take, take);
}

Text TrimLeft(const Text& text) {
  size_t first = 0;
  while (first < text.Size() && text.At(first) == ' ') first++;
  return Text(text.Bytes() + first, text.Size() - first);
}

Text TrimRight(const Text& text) {
  size_t end = text.Size();
  while (end > 0 && text.At(end - 1) == ' ') end--;
  return Text(text.Bytes(), end);
}

int32_t Length(const Text& text) {
  return (int32_t)text.Size();
}

int32_t CodeAt(const Text& text, int32_t position) {
  size_t at = AsUnsigned(position);
  if (at == 0 || at > text.Size()) return -1;
  return text.At(at - 1);
}

Text CharOf(int32_t code) {
  if (code == -1) return Text();
  char byte = (char)(unsigned char)(code & 0xFF);
  return Text(&byte, 1);
}

Text TextFromBuffer(const char* buffer) {
  if (!buffer) return Text();
  // A buffer that never ends is cut at 16 MiB.
  const size_t limit = (size_t)1 << 24;
  size_t size = 0;
  while (size < limit && buffer[size] != 0) size++;
  return Text(buffer, size);
}
