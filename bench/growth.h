// Whether a time grows linearly with the size of the work: trial by trial, the
// time of the double size beside the mean of the single size just before and
// just after it, so that a drift of the machine's speed (other processes,
// clock changes) falls on both; the median trial is the figure.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

struct Growth {
  double ratio;   // median over the trials
  double single;  // median times, seconds
  double twice;
};

inline double SecondsOf(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The double size runs once first, untimed: memory that the process takes
// from the system the first time is then no part of either size's figure.
inline Growth MeasureGrowth(const std::function<double()>& single, const std::function<double()>& twice,
                            int trials) {
  twice();
  std::vector<double> ratios, singles, twices;
  for (int trial = 0; trial < trials; ++trial) {
    double before = single();
    double doubled = twice();
    double after = single();
    ratios.push_back(doubled / ((before + after) / 2));
    singles.push_back(before);
    singles.push_back(after);
    twices.push_back(doubled);
  }
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  return Growth{median(ratios), median(singles), median(twices)};
}
