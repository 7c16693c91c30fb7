// BusyDelay: the iterations it runs per second, and whether its time is
// linear in its count (2N iterations take 2.0 times as long as N, within 5%).
// Every script's calibration line rests on both.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "introkit/kit.h"
#include "shared/shared.h"
#include "sim/sim.h"

namespace {

const double TargetRatio = 2.0;
const double Tolerance = 0.05;
const int Trials = 21;

double SecondsOf(int32_t units) {
  auto start = std::chrono::steady_clock::now();
  BusyDelay(units);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  sim::Reset();
  sim::SetBusyIterationNs(0);  // the virtual clock stays put; only real time counts here
  sim::SetTimeLimitMs(~0ull);
  DelayFactor = 1.0f;  // 4 units run exactly 5 iterations

  long double rate = MeasureBusyRate(CalibrateRuns);  // what introkit calibrate measures, the same way

  // N of about 50 ms. The machine's speed drifts (other processes, clock
  // changes), so each trial sets 2N beside the mean of an N just before and
  // one just after it, and the median trial is the figure.
  int32_t units = (int32_t)std::min(rate / 25.0L, 4.0e8L) / 4 * 4;
  if (units < 4000) units = 4000;
  std::vector<double> ratios;
  for (int trial = 0; trial < Trials; ++trial) {
    double before = SecondsOf(units);
    double twice = SecondsOf(units * 2);
    double after = SecondsOf(units);
    ratios.push_back(twice / ((before + after) / 2));
  }
  std::sort(ratios.begin(), ratios.end());
  sim::Reset();

  int32_t count = BusyCount(units);
  double ratio = ratios[Trials / 2];
  bool met = std::fabs(ratio - TargetRatio) <= TargetRatio * Tolerance;
  std::printf(
      "| BusyDelay iterations per second (Linux build, as introkit measures it) | %.3g /s | - | - |\n",
      (double)rate);
  std::printf(
      "| BusyDelay time of 2N against N iterations (N = %d, median of %d trials) | %.3fx | %.1fx within 5%% "
      "| %s |\n",
      count, Trials, ratio, TargetRatio, met ? "met" : "missed");
  return 0;
}
