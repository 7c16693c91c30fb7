// Timing the busy loop on this machine.
#include "introkit/kit.h"

static long double SecondsFor(int32_t units, long double frequency) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  BusyDelay(units);
  QueryPerformanceCounter(&end);
  return (long double)(end.QuadPart - start.QuadPart) / frequency;
}

// BusyDelay's iterations per second here, timed on the very call the
// programs make: all iterations over all the time of the runs, each of at
// least about 0.3 s, so that slow moments weigh as they will in the intro.
long double MeasureBusyRate(int32_t runs) {
  LARGE_INTEGER frequency;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0;
  long double ticks = (long double)frequency.QuadPart;
  float saved = DelayFactor;
  DelayFactor = 1.0f;  // 4 units run exactly 5 iterations
  int32_t units = 1 << 20;
  while (units < (1 << 30) && SecondsFor(units, ticks) < 0.3L) units *= 2;
  long double seconds = 0;
  for (int32_t run = 0; run < runs; ++run) seconds += SecondsFor(units, ticks);
  long double rate = seconds > 0 ? (long double)runs * BusyCount(units) / seconds : 0;
  DelayFactor = saved;
  return rate;
}
