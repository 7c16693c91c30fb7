// Text and console services: start-up, command tail, clock and pauses,
// text files, console and keyboard. Text operations are in text.h, numbers
// in numbers.h.
#pragma once

#include <cstdint>

#include "services/encoding.h"
#include "services/numbers.h"
#include "services/platform.h"
#include "services/text.h"

// ---- Start-up and end (startup.cpp).
// How a program uses its console: a program that reads keys takes raw input
// and shows its own colours; one that only prints changes nothing there.
enum ConsoleUse { ReadsKeys, OnlyPrints };
// Prepares the console, the command tail and the numbers; ends the process
// with exit code 255 when it cannot.
void StartUp(ConsoleUse use = ReadsKeys);
// Puts the console back as start-up found it, then ends the process.
[[noreturn]] void EndProcess(int32_t exitCode);
Text CommandTail();
// Where the tail of a command line starts: after the program's name and the blanks behind it.
const char* TailStart(const char* line);
// When the tail is "/?" as a whole, blanks after it aside: prints the usage (lines ended by "\n")
// and where the README is, and gives true; the main flow then ends with 0
// before it reads, writes or starts anything. Any other tail: false.
// Into standard output where that is redirected, as lines of bytes.
bool ShowUsageWhenAsked(const char* usage);
bool AsksForUsage(const Text& tail);

// ---- Scratch buffers (scratch.cpp).
// A block of the process heap for one call, null when memory runs out; FreeScratch takes null too.
void* Scratch(int64_t bytes);
void FreeScratch(void* buffer);

// ---- Wide text at the edges (widearg.cpp).
// A text in UTF-16 for one wide call, zero-terminated, in a scratch block while it lives. Arg()
// is null for the empty text, as the narrow calls get it, and when the conversion or the memory
// fails: Failed() tells that apart, and the call is then not made at all.
struct WideArg {
  explicit WideArg(const Text& text);
  ~WideArg();
  WideArg(const WideArg&) = delete;
  WideArg& operator=(const WideArg&) = delete;
  WCHAR* Arg() const { return units_; }
  int Length() const { return length_; }  // in UTF-16 units, without the zero
  bool Failed() const { return !units_ && !empty_; }

 private:
  WCHAR* units_ = nullptr;
  int length_ = 0;
  bool empty_ = true;
};
// Wide text from a wide call as UTF-8; empty for null and when the conversion fails.
Text Utf8FromWide(const WCHAR* wide);

// ---- Clock and pauses (clock.cpp).
long double SecondsOfDay();
void SleepMs(uint32_t milliseconds);

// ---- Text files (textfile.cpp).
enum TextMode { ForReading, ForWriting, ForAppending };
int32_t FreeFileNumber();
void OpenText(int32_t number, const Text& name, TextMode mode);
void CloseText(int32_t number);
bool AtEnd(int32_t number);
Text ReadLine(int32_t number);
void WriteNumber(int32_t number, int32_t value);
void EndLine(int32_t number);
bool IsOpen(int32_t number);  // whether the number names an open file, in any mode
// Whether a read of a file open for reading failed; its data ended there.
bool ReadFailed(int32_t number);
// For a file just opened for reading: reads it once to decide its encoding
// (EncodingOf), then from its start again in that encoding, past a
// byte-order mark, a UTF-16LE file turned into UTF-8. OEM when a read fails;
// the file's data then ends, as after any failed read.
EncodingFacts DecideEncoding(int32_t number);
// The state of a new run: no file open, the next free number 1. Forgets the
// table's entries without closing them.
void ResetTextFiles();
// Whether name is a file, not a folder, asked with the system's error boxes off.
bool IsFile(const Text& name);
bool IsFolder(const Text& name);

// ---- Console and keyboard (console.cpp).
// Start-up's console part: the handles, the modes, the cursor, whether a key
// can come at all, and the colours of a new run. For a program that reads
// keys it first notes the modes, the text attribute and the cursor as they
// are, and has them put back when the console is closed or Ctrl+Break ends
// the program.
void PrepareConsole(ConsoleUse use = ReadsKeys);
// Puts back what the program changed of what PrepareConsole noted; a part
// that cannot be put back stays as it is.
void RestoreConsole();
// Where console output goes and where keys come from.
extern HANDLE ConsoleOutput;
extern HANDLE ConsoleInput;
void SetColours(int32_t foreground, int32_t background);
// An OEM text goes to the cells byte for byte; a UTF-8 one as characters.
void PrintText(const Text& text, TextEncoding encoding = OemEncoding);
void NewLine();
int32_t CursorRow();
Text PollKey();
// Waits for a key; when the console input cannot be read at all, no key can
// ever come, and it gives the empty text instead of waiting forever.
Text WaitKey();
// Whether a key can ever come: there is console input, and nothing has taken
// its keys away. Standard input redirected from Windows (NUL, a file, a pipe)
// leaves the console's keys where they are.
bool KeyboardAvailable();
// Where a standard handle (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE) goes into a
// file, a pipe or a device rather than a console: writes every byte of text
// there and gives true. A console, or no handle at all: false, nothing written.
bool WriteWhenRedirected(DWORD which, const Text& text);
