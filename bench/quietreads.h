// The platform calls that ReadLine cannot do without: one 128-byte ReadFile
// per block, each between the two SetErrorMode calls that keep the system's
// error boxes away. Shared by the ReadLine benchmarks on both platforms.
#pragma once

#include "services/platform.h"

inline void ReadBlocksQuietly(HANDLE file) {
  char buffer[128];
  for (;;) {
    UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    DWORD got = 0;
    BOOL ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    SetErrorMode(previous);
    if (!ok || got == 0) break;
  }
}
