// Text files under file numbers: the table of open files, reading through a
// 128-byte buffer, unbuffered writing.
#include <cstring>

#include "services/encoding.h"
#include "services/services.h"

static const DWORD BlockSize = 128;
// Raw bytes of a UTF-16 file a block: with what a block carries over, their
// UTF-8 fits the buffer (at most 3 bytes for 2).
static const DWORD WideBlockSize = 64;
static const int TableSize = 16;
static const int32_t LargestFileNumber = 32767;
static const size_t NameLimit = 255;

struct FileEntry {
  int32_t number;  // 0: the entry is free
  HANDLE handle;
  TextMode mode;
  bool dataEnded;  // a block of 0 bytes came, or a read failed: nothing more is read
  bool readFailed;
  unsigned char buffer[BlockSize + 16];  // room past the block for one load of FindStop
  DWORD count;                           // valid bytes in the buffer
  DWORD position;                        // next unread byte in the buffer
  uint64_t offset;                       // file offset of the buffer's first byte
  bool wide;                             // UTF-16LE, turned into UTF-8 as it is read
  unsigned char carried[3];              // raw bytes of a character that the next block ends
  DWORD carriedCount;
};

// The worst case: every unit of the carried and the new raw bytes a 3-byte character.
static_assert((WideBlockSize + sizeof FileEntry::carried) / 2 * 3 <= BlockSize,
              "the UTF-8 of a UTF-16 block must fit the read buffer");

static FileEntry Files[TableSize];
static int32_t LastFileNumber;

void ResetTextFiles() {
  for (FileEntry& file : Files) file.number = 0;
  LastFileNumber = 0;
}

static FileEntry* FindFile(int32_t number) {
  if (number <= 0) return nullptr;
  for (FileEntry& file : Files) {
    if (file.number == number) return &file;
  }
  return nullptr;
}

int32_t FreeFileNumber() {
  // The table holds far fewer entries than there are numbers, so this ends.
  do {
    LastFileNumber = LastFileNumber >= LargestFileNumber ? 1 : LastFileNumber + 1;
  } while (FindFile(LastFileNumber));
  return LastFileNumber;
}

// ---- Platform calls, each with the system's error boxes off for its duration.

static const UINT QuietErrors = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

static HANDLE QuietCreate(const char* name, DWORD access, DWORD disposition) {
  UINT previous = SetErrorMode(QuietErrors);
  HANDLE handle = CreateFileA(name, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  SetErrorMode(previous);
  return handle;
}

static bool QuietRead(HANDLE handle, void* buffer, DWORD size, DWORD* got) {
  UINT previous = SetErrorMode(QuietErrors);
  *got = 0;
  BOOL ok = ReadFile(handle, buffer, size, got, nullptr);
  SetErrorMode(previous);
  return ok != FALSE;
}

static void QuietWrite(HANDLE handle, const void* bytes, DWORD size) {
  UINT previous = SetErrorMode(QuietErrors);
  DWORD written = 0;
  WriteFile(handle, bytes, size, &written, nullptr);  // a short write loses the rest
  SetErrorMode(previous);
}

static DWORD QuietSeek(HANDLE handle, DWORD method, LONG distance = 0) {
  UINT previous = SetErrorMode(QuietErrors);
  DWORD position = SetFilePointer(handle, distance, nullptr, method);
  SetErrorMode(previous);
  return position;
}

static bool QuietSetEnd(HANDLE handle) {
  UINT previous = SetErrorMode(QuietErrors);
  BOOL ok = SetEndOfFile(handle);
  SetErrorMode(previous);
  return ok != FALSE;
}

static void QuietClose(HANDLE handle) {
  UINT previous = SetErrorMode(QuietErrors);
  CloseHandle(handle);
  SetErrorMode(previous);
}

// A drive without media would otherwise ask for a disk.
static DWORD QuietAttributes(const Text& name) {
  WideArg wide(name);
  if (wide.Failed()) return INVALID_FILE_ATTRIBUTES;
  UINT previous = SetErrorMode(QuietErrors);
  DWORD attributes = GetFileAttributesW(wide.Arg());
  SetErrorMode(previous);
  return attributes;
}

bool IsFile(const Text& name) {
  DWORD attributes = QuietAttributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const Text& name) {
  DWORD attributes = QuietAttributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// ---- Opening and closing.

static void ReadBlock(FileEntry* file);

void OpenText(int32_t number, const Text& name, TextMode mode) {
  if (number <= 0 || number > LargestFileNumber || FindFile(number)) return;
  FileEntry* file = nullptr;
  for (FileEntry& entry : Files) {
    if (entry.number == 0) {
      file = &entry;
      break;
    }
  }
  if (!file) return;  // a full table fails like any other open

  // The name goes to the system zero-terminated; a zero byte inside it would
  // open some other file, so such a name fails too.
  char cut[NameLimit + 1];
  size_t size = name.Size() < NameLimit ? name.Size() : NameLimit;
  if (size == 0) return;
  for (size_t i = 0; i < size; i++) {
    char c = (char)name.At(i);
    if (c == '*' || c == '?' || c == 0) return;
    cut[i] = c;
  }
  cut[size] = 0;

  DWORD access = mode == ForReading   ? GENERIC_READ
                 : mode == ForWriting ? GENERIC_WRITE
                                      : GENERIC_READ | GENERIC_WRITE;
  HANDLE handle = QuietCreate(cut, access, mode == ForReading ? OPEN_EXISTING : OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;

  file->handle = handle;
  file->mode = mode;
  file->dataEnded = false;
  file->readFailed = false;
  file->count = 0;
  file->position = 0;
  file->offset = 0;
  file->wide = false;
  file->carriedCount = 0;
  memset(file->buffer, 0, sizeof file->buffer);  // what FindStop looks at is never uninitialised
  if (mode == ForWriting) {
    // A file that cannot be emptied would keep its old bytes behind the new ones.
    if (QuietSeek(handle, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !QuietSetEnd(handle)) {
      QuietClose(handle);
      return;
    }
  } else if (mode == ForAppending) {
    // Writing at the start instead would overwrite what the file holds.
    if (QuietSeek(handle, FILE_END) == INVALID_SET_FILE_POINTER) {
      QuietClose(handle);
      return;
    }
  } else {
    QuietSeek(handle, FILE_BEGIN);
    ReadBlock(file);
  }
  file->number = number;
}

void CloseText(int32_t number) {
  FileEntry* file = FindFile(number);
  if (!file) return;
  if (file->mode == ForWriting) QuietSetEnd(file->handle);
  QuietClose(file->handle);
  file->number = 0;
}

// ---- Reading.

static const int EndOfData = -1, ReadFailure = -2;

static void ReadWideBlock(FileEntry* file);

// The block after the buffer's.
static void ReadBlock(FileEntry* file) {
  if (file->wide) {
    ReadWideBlock(file);
    return;
  }
  file->offset += file->count;
  file->count = file->position = 0;
  DWORD got = 0;
  if (!QuietRead(file->handle, file->buffer, BlockSize, &got) || got > BlockSize) {
    // A file that fails once is not trusted again: the data ends here.
    file->dataEnded = file->readFailed = true;
    return;
  }
  file->dataEnded = got == 0;
  file->count = got;
}

// The UTF-8 of the next raw block of a UTF-16LE file. A character cut by the
// block's end waits for the next block; an unpaired surrogate, or an odd byte
// at the end of the file, is U+FFFD. Kept out of line: inlined, it made
// ReadBlock too large to be inlined in turn, and the OEM line loop paid a call
// a block for a path that it never takes.
__attribute__((noinline)) static void ReadWideBlock(FileEntry* file) {
  unsigned char raw[WideBlockSize + sizeof file->carried];
  memcpy(raw, file->carried, file->carriedCount);
  file->count = file->position = 0;
  DWORD got = 0;
  if (!QuietRead(file->handle, raw + file->carriedCount, WideBlockSize, &got) || got > WideBlockSize) {
    file->dataEnded = file->readFailed = true;
    return;
  }
  DWORD total = file->carriedCount + got, at = 0, out = 0;
  while (at + 1 < total) {
    uint32_t unit = raw[at] | (uint32_t)raw[at + 1] << 8;
    DWORD size = 2;
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (at + 3 >= total && got > 0) break;  // the low half comes with the next block
      uint32_t low = at + 3 < total ? raw[at + 2] | (uint32_t)raw[at + 3] << 8 : 0;
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        size = 4;
      } else {
        unit = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      unit = 0xFFFD;
    }
    out += (DWORD)EncodeUtf8(unit, file->buffer + out);
    at += size;
  }
  if (got == 0 && at < total) {
    out += (DWORD)EncodeUtf8(0xFFFD, file->buffer + out);
    at = total;
  }
  file->carriedCount = total - at;
  memcpy(file->carried, raw + at, file->carriedCount);
  file->count = out;
  file->dataEnded = got == 0 && out == 0;
}

// The next byte without consuming it; a new block is read only when the
// buffer is used up. Byte 26 ends the data like the end of the file.
static int PeekByte(FileEntry* file) {
  // A block of a UTF-16 file may give no byte yet and the data go on.
  while (file->position >= file->count) {
    if (!file->dataEnded) ReadBlock(file);
    if (file->dataEnded) return file->readFailed ? ReadFailure : EndOfData;
  }
  unsigned char c = file->buffer[file->position];
  return c == TextEndByte ? EndOfData : c;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the lowest flag is the first byte");
typedef char Bytes16 __attribute__((vector_size(16)));

// The first CR or 26 in [from, to), or to. Sixteen bytes at a time, since a
// line is mostly ordinary bytes; a load may look past `to` into the buffer's
// spare room, but nothing found there is taken.
static const unsigned char* FindStop(const unsigned char* from, const unsigned char* to) {
  for (; from < to; from += 16) {
    Bytes16 bytes;
    memcpy(&bytes, from, 16);
    Bytes16 stops = (bytes == 13) | (bytes == (char)TextEndByte);  // a byte of all ones at each
    uint64_t low, high;
    memcpy(&low, &stops, 8);
    memcpy(&high, (const char*)&stops + 8, 8);
    if (low | high) {
      const unsigned char* at = from + (low ? __builtin_ctzll(low) : 64 + __builtin_ctzll(high)) / 8;
      return at < to ? at : to;
    }
  }
  return to;
}

static FileEntry* ReadingFile(int32_t number) {
  FileEntry* file = FindFile(number);
  return file && file->mode == ForReading ? file : nullptr;
}

// The look goes through the file's own handle, so a read that fails there
// fails the file as any other read would.
EncodingFacts DecideEncoding(int32_t number) {
  EncodingFacts facts;
  FileEntry* file = ReadingFile(number);
  if (!file || file->offset != 0 || file->position != 0 || file->wide) return facts;
  Text bytes;
  // Byte 26 ends the text, and no block after its own is read; the rest of that block tells
  // EncodingOf whether bytes follow it (the next block's first byte, where it ends its block).
  while (file->count > 0) {
    const void* mark = memchr(file->buffer, TextEndByte, file->count);
    bytes.Append((const char*)file->buffer, file->count);
    if (file->dataEnded) break;
    if (mark) {
      if ((const unsigned char*)mark + 1 == file->buffer + file->count) {
        ReadBlock(file);
        if (file->count > 0) bytes.Append((const char*)file->buffer, 1);
      }
      break;
    }
    ReadBlock(file);
  }
  if (file->readFailed) return facts;
  facts = EncodingOf(bytes.Bytes(), bytes.Size());
  file->offset = file->count = file->position = 0;
  file->dataEnded = false;
  if (QuietSeek(file->handle, FILE_BEGIN, facts.markSize) == INVALID_SET_FILE_POINTER) {
    file->dataEnded = file->readFailed = true;
    return facts;
  }
  file->wide = facts.encoding == Utf16Encoding;
  ReadBlock(file);
  return facts;
}

bool IsOpen(int32_t number) {
  return FindFile(number) != nullptr;
}

bool ReadFailed(int32_t number) {
  FileEntry* file = ReadingFile(number);
  return file && file->readFailed;
}

bool AtEnd(int32_t number) {
  FileEntry* file = FindFile(number);
  if (!file) return true;  // so that a loop over a file that never opened ends
  if (file->mode != ForReading) return false;
  return PeekByte(file) < 0;
}

Text ReadLine(int32_t number) {
  Text line;
  FileEntry* file = ReadingFile(number);
  if (!file) return line;
  // The bytes go from the read buffer straight into the line, which holds a
  // short line without a heap call.
  bool held = true;  // false once memory ran out: the line is consumed but not given
  for (;;) {
    if (file->position >= file->count) {
      int next = PeekByte(file);  // reads the next block
      if (next == ReadFailure) {
        line.Release();
        return line;
      }
      if (next == EndOfData) break;
    }
    // Take the run of ordinary bytes up to the next CR, 26 or the block's end.
    const unsigned char* run = file->buffer + file->position;
    DWORD size = (DWORD)(FindStop(run, file->buffer + file->count) - run);
    file->position += size;
    if (held) {
      size_t before = line.Size();
      line.Append((const char*)run, size);
      held = line.Size() == before + size;
    }
    if (file->position >= file->count) continue;  // the line goes on in the next block
    if (file->buffer[file->position] == TextEndByte) break;
    file->position++;  // the CR, and a LF after it, possibly in the next block
    if (PeekByte(file) == 10) file->position++;
    break;
  }
  if (!held) line.Release();
  return line;
}

// ---- Writing.

static FileEntry* WritingFile(int32_t number) {
  FileEntry* file = FindFile(number);
  return file && file->mode != ForReading ? file : nullptr;
}

void WriteNumber(int32_t number, int32_t value) {
  FileEntry* file = WritingFile(number);
  if (!file) return;
  char field[NumberFieldSize];
  QuietWrite(file->handle, field, (DWORD)FormatNumberField(value, field));
}

void EndLine(int32_t number) {
  FileEntry* file = WritingFile(number);
  if (!file) return;
  QuietWrite(file->handle, "\r\n", 2);
}
