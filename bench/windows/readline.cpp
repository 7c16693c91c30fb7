// ReadLine on a 10 MB intro script on the real platform, against its floor:
// the same file in 128-byte ReadFile calls, each between the two SetErrorMode
// calls that ReadLine makes around it, with no line work. Plain 128-byte
// ReadFile calls are shown beside it. The same for a UTF-8 script (a mark, a
// two-byte letter in each line), read after the look that decides its
// encoding, with the look's own time beside it. Prints one table row a figure.
#include <cstdio>

#include "../quietreads.h"
#include "services/services.h"

namespace {

const char* const ScriptName = "readline-bench.tmp";
const double TargetRatio = 1.15;
const int Rounds = 15;

double Seconds() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return (double)count.QuadPart / (double)frequency.QuadPart;
}

// Lines of 50 to 70 bytes with CR LF, 10 MB in all; a UTF-8 one starts with a
// byte-order mark and holds an "é" in each line.
bool MakeScript(bool utf8) {
  HANDLE file =
      CreateFileA(ScriptName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  static char block[1 << 16];
  unsigned seed = 12345;
  size_t total = 0, used = 0;
  if (utf8) {
    const char mark[] = "\xEF\xBB\xBF";
    for (int i = 0; i < 3; i++) block[used++] = mark[i];
  }
  while (total < (10u << 20)) {
    seed = seed * 1103515245u + 12345u;
    size_t length = 50 + (seed >> 16) % 21;
    if (used + length + 2 > sizeof block) {
      DWORD written;
      WriteFile(file, block, (DWORD)used, &written, nullptr);
      used = 0;
    }
    for (size_t i = 0; i < length; i++) block[used++] = (char)('a' + (i * 7 + seed) % 26);
    if (utf8) {
      block[used - 2] = (char)0xC3;
      block[used - 1] = (char)0xA9;
    }
    block[used++] = '\r';
    block[used++] = '\n';
    total += length + 2;
  }
  DWORD written;
  WriteFile(file, block, (DWORD)used, &written, nullptr);
  CloseHandle(file);
  return true;
}

double QuietBlockReads() {
  HANDLE file =
      CreateFileA(ScriptName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  double start = Seconds();
  ReadBlocksQuietly(file);
  double elapsed = Seconds() - start;
  CloseHandle(file);
  return elapsed;
}

double BlockReads(size_t* bytes) {
  HANDLE file =
      CreateFileA(ScriptName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  char buffer[128];
  size_t total = 0;
  double start = Seconds();
  DWORD got;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) total += got;
  double elapsed = Seconds() - start;
  CloseHandle(file);
  *bytes = total;
  return elapsed;
}

// ReadLine's time; a UTF-8 script's look at its encoding comes first, timed apart.
double Lines(size_t* bytes, bool decided = false, double* look = nullptr) {
  ResetTextFiles();
  int32_t number = FreeFileNumber();
  size_t total = 0;
  double start = Seconds();
  OpenText(number, ScriptName, ForReading);
  if (decided) {
    if (DecideEncoding(number).encoding != Utf8Encoding) return -1;
    *look = Seconds() - start;
    start = Seconds();
    total = 3;  // the mark
  }
  while (!AtEnd(number)) total += ReadLine(number).Size() + 2;
  CloseText(number);
  double elapsed = Seconds() - start;
  *bytes = total;
  return elapsed;
}

}  // namespace

int main() {
  if (!MakeScript(false)) return 1;
  double best = 1e9, bestLines = 1e9, bestQuiet = 1e9;
  size_t bytes = 0, lineBytes = 0;
  for (int round = 0; round < Rounds; ++round) {
    double t = BlockReads(&bytes);
    if (t < best) best = t;
    t = Lines(&lineBytes);
    if (t < bestLines) bestLines = t;
    t = QuietBlockReads();
    if (t < bestQuiet) bestQuiet = t;
  }
  DeleteFileA(ScriptName);
  if (bytes != lineBytes) return 1;

  if (!MakeScript(true)) return 1;
  double bestUtf8 = 1e9, bestUtf8Quiet = 1e9, bestLook = 1e9;
  size_t utf8Bytes = 0, utf8LineBytes = 0;
  for (int round = 0; round < Rounds; ++round) {
    double look = 0;
    double t = Lines(&utf8LineBytes, true, &look);
    if (t < 0) return 1;
    if (t < bestUtf8) bestUtf8 = t;
    if (look < bestLook) bestLook = look;
    t = QuietBlockReads();
    if (t < bestUtf8Quiet) bestUtf8Quiet = t;
    BlockReads(&utf8Bytes);
  }
  DeleteFileA(ScriptName);
  if (utf8Bytes != utf8LineBytes) return 1;
  double ratio = bestLines / bestQuiet;
  double utf8Ratio = bestUtf8 / bestUtf8Quiet;
  std::printf(
      "| ReadLine under Wine, 10 MB script: time against its floor, the same 128-byte ReadFile calls each "
      "between "
      "two SetErrorMode calls | %.2fx (%.1f ms against %.1f ms) | <= %.2fx | %s |\n",
      ratio, 1e3 * bestLines, 1e3 * bestQuiet, TargetRatio, ratio <= TargetRatio ? "met" : "missed");
  std::printf(
      "| ReadLine under Wine, 10 MB UTF-8 script after the look at its encoding: time against its floor, "
      "beside the OEM script's figure above | %.2fx the OEM figure (%.2fx against %.2fx; %.1f ms against "
      "%.1f ms) | <= %.2fx | %s |\n",
      utf8Ratio / ratio, utf8Ratio, ratio, 1e3 * bestUtf8, 1e3 * bestUtf8Quiet, TargetRatio,
      utf8Ratio / ratio <= TargetRatio ? "met" : "missed");
  std::printf(
      "| the look at a UTF-8 script's encoding under Wine, 10 MB, against its floor | %.2fx (%.1f ms) | - | "
      "- |\n",
      bestLook / bestUtf8Quiet, 1e3 * bestLook);
  std::printf(
      "| the floor under Wine against plain 128-byte ReadFile calls | %.2fx (%.1f ms against %.1f ms) | - | "
      "- |\n",
      bestQuiet / best, 1e3 * bestQuiet, 1e3 * best);
  std::printf("| ReadLine under Wine against plain 128-byte ReadFile calls | %.2fx | - | - |\n",
              bestLines / best);
  std::printf(
      "| ReadLine under Wine: throughput (128-byte ReadFile calls: %.0f MB/s) | %.0f MB/s | - | - |\n",
      bytes / best / 1e6, lineBytes / bestLines / 1e6);
  return 0;
}
