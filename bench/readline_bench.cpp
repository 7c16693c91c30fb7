// ReadLine on a 10 MB intro script, against its floor: the platform calls that
// it cannot do without (one 128-byte ReadFile a block, each between two
// SetErrorMode calls) and no line work at all. Target: at most 1.15 times the
// floor. Plain 128-byte reads of the same file are shown beside it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quietreads.h"
#include "services/services.h"
#include "sim/sim.h"

namespace {

const char* const ScriptName = "script.tmp";
const double TargetRatio = 1.15;
const int Rounds = 11;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Lines of 50 to 70 bytes, CR LF, about 10 MB in all.
std::string MakeScript() {
  std::string script;
  script.reserve(10u << 20);
  unsigned seed = 12345;
  while (script.size() < (10u << 20)) {
    seed = seed * 1103515245u + 12345u;
    size_t length = 50 + (seed >> 16) % 21;
    for (size_t i = 0; i < length; i++) script.push_back((char)('a' + (i * 7 + seed) % 26));
    script += "\r\n";
  }
  return script;
}

double TimeBlockReads(size_t* bytes) {
  int fd = open(ScriptName, O_RDONLY);
  if (fd < 0) std::exit(1);
  char buffer[128];
  size_t total = 0;
  double start = Seconds();
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) total += (size_t)got;
  double elapsed = Seconds() - start;
  close(fd);
  *bytes = total;
  return elapsed;
}

// The simulated layer's own share: the platform calls that ReadLine cannot do
// without (one ReadFile per block, each between two SetErrorMode calls).
double TimeSimulatedBlockReads() {
  sim::Reset();
  HANDLE file =
      CreateFileA(ScriptName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::exit(1);
  double start = Seconds();
  ReadBlocksQuietly(file);
  double elapsed = Seconds() - start;
  CloseHandle(file);
  return elapsed;
}

double TimeReadLine(size_t* bytes, size_t* lines) {
  sim::Reset();  // fresh logs, so that their growth is not part of the figure
  ResetTextFiles();
  int32_t number = FreeFileNumber();
  size_t total = 0, count = 0;
  double start = Seconds();
  OpenText(number, ScriptName, ForReading);
  while (!AtEnd(number)) {
    Text line = ReadLine(number);
    total += line.Size() + 2;
    count++;
  }
  CloseText(number);
  double elapsed = Seconds() - start;
  *bytes = total;
  *lines = count;
  return elapsed;
}

}  // namespace

int main() {
  char folder[] = "/tmp/orv-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  std::string script = MakeScript();
  FILE* file = std::fopen(ScriptName, "wb");
  if (!file || std::fwrite(script.data(), 1, script.size(), file) != script.size()) return 1;
  std::fclose(file);

  double bestBlocks = 1e9, bestSimulated = 1e9, bestLines = 1e9;
  size_t blockBytes = 0, lineBytes = 0, lines = 0;
  for (int round = 0; round < Rounds; round++) {
    bestBlocks = std::min(bestBlocks, TimeBlockReads(&blockBytes));
    bestSimulated = std::min(bestSimulated, TimeSimulatedBlockReads());
    bestLines = std::min(bestLines, TimeReadLine(&lineBytes, &lines));
  }
  sim::Reset();
  unlink(ScriptName);
  if (chdir("/") == 0) rmdir(folder);
  if (blockBytes != script.size() || lineBytes != script.size()) {
    std::fprintf(stderr, "readline_bench: read %zu bytes in blocks and %zu in lines of %zu\n", blockBytes,
                 lineBytes, script.size());
    return 1;
  }

  double ratio = bestLines / bestSimulated;
  double megabytes = (double)script.size() / (1 << 20);
  std::printf(
      "| ReadLine, 10 MB script in %zu lines: time against its floor, the same 128-byte ReadFile calls each "
      "between two SetErrorMode calls | %.2fx (%.1f ms against %.1f ms) | <= %.2fx | %s |\n",
      lines, ratio, 1e3 * bestLines, 1e3 * bestSimulated, TargetRatio,
      ratio <= TargetRatio ? "met" : "missed");
  std::printf(
      "| the floor (the simulated layer's ReadFile and SetErrorMode) against plain 128-byte reads | %.2fx "
      "(%.1f ms "
      "against %.1f ms) | - | - |\n",
      bestSimulated / bestBlocks, 1e3 * bestSimulated, 1e3 * bestBlocks);
  std::printf("| ReadLine against plain 128-byte reads | %.2fx | - | - |\n", bestLines / bestBlocks);
  std::printf("| ReadLine throughput (128-byte reads: %.0f MB/s) | %.0f MB/s | - | - |\n",
              megabytes / bestBlocks, megabytes / bestLines);
  return 0;
}
