// GetSetting on a settings file of 100,000 lines against one of 50,000, on
// the simulated layer: its time must grow linearly with the file (2x the
// lines within 2.2x the time). The wanted key is on the last line, so every
// line is read, and a third of the lines are stored scrambled.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "growth.h"
#include "shared/shared.h"
#include "sim/sim.h"

namespace {

const double TargetGrowth = 2.2;
const int Trials = 7;
const char* const WantedKey = "WinAmpPath";
const char* const WantedValue = "C:\\Program Files\\Winamp\\winamp.exe";

// Lines like those a settings file holds, each with a key of its own.
std::string MakeSettings(int lines) {
  std::string file;
  for (int i = 1; i < lines; i++) {
    char plain[96];
    std::snprintf(plain, sizeof plain, "  Player%dPath=C:\\Players\\player%d\\play.exe", i, i);
    std::string line = plain;
    if (i % 3 == 0) {
      Text stored = ScrambleText(Text(plain), 1);
      // A stored form that held a line end or an end-of-file byte would not read back.
      bool readable = true;
      for (size_t k = 0; k < stored.Size(); k++)
        if (stored.At(k) == 13 || stored.At(k) == 26) readable = false;
      if (readable) line.assign((const char*)stored.Arg(), stored.Size());
    }
    file += line + "\r\n";
  }
  file += std::string(WantedKey) + "=" + WantedValue + "\r\n";
  return file;
}

double TimeLookup(const char* name) {
  sim::Reset();
  ResetTextFiles();
  Text value;
  double elapsed = SecondsOf([&] { value = GetSetting(Text(name), Text(WantedKey)); });
  if (value != Text(WantedValue)) {
    std::fprintf(stderr, "settings_bench: GetSetting on %s missed the last line's value\n", name);
    std::exit(1);
  }
  return elapsed;
}

}  // namespace

int main() {
  char folder[] = "/tmp/orv-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  sim::WriteFileBytes("half.cnf", MakeSettings(50000));
  sim::WriteFileBytes("whole.cnf", MakeSettings(100000));
  Growth growth =
      MeasureGrowth([] { return TimeLookup("half.cnf"); }, [] { return TimeLookup("whole.cnf"); }, Trials);
  std::printf(
      "| GetSetting, key on the last line: time on 100,000 lines (%.1f ms) against 50,000 (%.1f ms), median "
      "of "
      "%d trials | %.2fx | <= %.1fx | %s |\n",
      growth.twice * 1000, growth.single * 1000, Trials, growth.ratio, TargetGrowth,
      growth.ratio <= TargetGrowth ? "met" : "missed");
  sim::Reset();
  unlink("half.cnf");
  unlink("whole.cnf");
  if (chdir("/") == 0) rmdir(folder);
  return 0;
}
