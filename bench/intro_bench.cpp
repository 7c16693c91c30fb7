// RunIntro with calibration 0 on the simulated layer: the console calls that
// each printed piece costs over a 200 KB script (target: at most 4, one
// geometry read, one write, the cursor and one poll), and whether its time
// grows linearly with the script (a 10 MB script within 2.2 times the time of
// a 5 MB one).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "growth.h"
#include "services/services.h"
#include "shared/shared.h"
#include "sim/sim.h"

namespace {

const double TargetCallsPerPiece = 4.0;
const double TargetGrowth = 2.2;
const int Trials = 7;
const int GrowthRows = 4;

struct Script {
  std::string bytes;
  size_t lines = 0;   // text lines, after the pace and calibration lines
  size_t pieces = 0;  // what PrintPaced prints one at a time: each delimiter ends one
};

// Prose-like text: words of 1 to 10 letters, mostly blanks between them and
// now and then a hyphen, in lines of 40 to 79 characters, so that a line
// fits the 80-column console as an intro's lines do.
Script MakeScript(size_t size) {
  Script script;
  script.bytes = "0\r\n0\r\n";
  script.bytes.reserve(size + 100);
  unsigned seed = 2024;
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  while (script.bytes.size() < size) {
    size_t width = 40 + next(40);
    std::string line;
    for (;;) {
      size_t length = 1 + next(10);
      if (!line.empty() && line.size() + 1 + length > width) break;
      if (!line.empty()) {
        line.push_back(next(12) == 0 ? '-' : ' ');
        script.pieces++;
      }
      for (size_t i = 0; i < length; i++) line.push_back((char)('a' + next(26)));
    }
    script.pieces++;
    script.lines++;
    script.bytes += line + "\r\n";
  }
  return script;
}

void WriteScript(const std::string& bytes) {
  FILE* file = std::fopen("match.tmp", "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::exit(1);
  std::fclose(file);
}

// A fresh run of the program up to its intro; the closing key comes once the
// virtual clock moves, which only the closing wait does at calibration 0.
void StartRun(int rows) {
  sim::Reset();
  sim::SetBufferSize(80, rows);
  StartUp();
  DelayFactor = 0.0f;
  sim::At(1, [] { sim::PushKey('x', 0x2D); });
}

bool IsConsoleCall(const std::string& name) {
  return name == "GetConsoleScreenBufferInfo" || name == "WriteConsoleOutputA" ||
         name == "SetConsoleCursorPosition" || name == "ScrollConsoleScreenBufferA" ||
         name == "PeekConsoleInputA" || name == "ReadConsoleInputA";
}

void CallsPerPiece() {
  Script script = MakeScript(200 * 1000);
  WriteScript(script.bytes);
  StartRun(25);
  sim::ClearCalls();
  RunIntro();

  // The printing ends where the script is opened for its rewrite.
  const std::vector<sim::Call>& calls = sim::Calls();
  size_t end = 0;
  while (end < calls.size() &&
         !(calls[end].name == "CreateFileA" && calls[end].args.rfind("match.tmp|40000000", 0) == 0))
    end++;
  // A geometry read followed by a write starts a print; any other one is a
  // line break's (its cursor move and scrolls follow it).
  size_t geometry = 0, writes = 0, cursor = 0, scrolls = 0, polls = 0, lineBreaks = 0;
  bool inLineBreak = false;
  for (size_t i = 0; i < end; i++) {
    const std::string& name = calls[i].name;
    if (!IsConsoleCall(name)) continue;
    if (name == "GetConsoleScreenBufferInfo") {
      size_t j = i + 1;
      while (j < end && !IsConsoleCall(calls[j].name)) j++;
      inLineBreak = j >= end || calls[j].name != "WriteConsoleOutputA";
    } else if (name == "PeekConsoleInputA" || name == "ReadConsoleInputA") {
      inLineBreak = false;
    }
    if (inLineBreak) {
      lineBreaks++;
      continue;
    }
    if (name == "GetConsoleScreenBufferInfo") geometry++;
    if (name == "WriteConsoleOutputA") writes++;
    if (name == "SetConsoleCursorPosition") cursor++;
    if (name == "ScrollConsoleScreenBufferA") scrolls++;
    if (name == "PeekConsoleInputA" || name == "ReadConsoleInputA") polls++;
  }
  if (end == calls.size() || sim::ReadFileBytes("match.tmp") != " 25 \r\n") {
    std::fprintf(stderr, "intro_bench: the 200 KB intro did not run to its rewrite\n");
    std::exit(1);
  }
  double pieces = (double)script.pieces;
  size_t own = geometry + writes + cursor + scrolls + polls;
  double perPiece = own / pieces;
  std::printf(
      "| RunIntro, calibration 0, 200 KB script (%zu pieces in %zu lines, 80 x 25 console): console calls "
      "per "
      "piece | %.2f | <= %.0f | %s |\n",
      script.pieces, script.lines, perPiece, TargetCallsPerPiece,
      perPiece <= TargetCallsPerPiece ? "met" : "missed");
  std::printf(
      "| the same, per piece: geometry reads %.2f, cell writes %.2f, cursor moves %.2f, scrolls %.2f, polls "
      "%.2f; "
      "all in, with the line breaks' calls (%.2f a line) | %.2f | - | - |\n",
      geometry / pieces, writes / pieces, cursor / pieces, scrolls / pieces, polls / pieces,
      (double)lineBreaks / script.lines, (own + lineBreaks) / pieces);
}

double TimeIntro(const std::string& bytes) {
  WriteScript(bytes);
  // Few rows: scrolling the simulated buffer cell by cell would otherwise be
  // most of the time, and it tells nothing of the program.
  StartRun(GrowthRows);
  // Every call of the run is then counted but no longer stored, so that each
  // one costs the simulated layer the same, whatever the script's size.
  while (sim::Calls().size() < 2000000) GetLastError();
  double elapsed = SecondsOf(RunIntro);
  if (sim::ReadFileBytes("match.tmp") != " 4 \r\n") {
    std::fprintf(stderr, "intro_bench: an intro of %zu bytes did not run to its rewrite\n", bytes.size());
    std::exit(1);
  }
  return elapsed;
}

void IntroGrowth() {
  Script half = MakeScript(5u << 20), whole = MakeScript(10u << 20);
  Growth growth =
      MeasureGrowth([&] { return TimeIntro(half.bytes); }, [&] { return TimeIntro(whole.bytes); }, Trials);
  std::printf(
      "| RunIntro, calibration 0, 80 x %d console: time of a 10 MB script (%.2f s) against 5 MB (%.2f s), "
      "median "
      "of %d trials | %.2fx | <= %.1fx | %s |\n",
      GrowthRows, growth.twice, growth.single, Trials, growth.ratio, TargetGrowth,
      growth.ratio <= TargetGrowth ? "met" : "missed");
}

}  // namespace

int main() {
  char folder[] = "/tmp/orv-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  sim::SetTimeLimitMs(~0ull);
  CallsPerPiece();
  IntroGrowth();
  sim::Reset();
  unlink("match.tmp");
  if (chdir("/") == 0) rmdir(folder);
  return 0;
}
