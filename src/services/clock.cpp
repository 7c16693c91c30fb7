// The seconds clock and the pause.
#include "services/services.h"

long double SecondsOfDay() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  int32_t ms = now.wHour * 3600000 + now.wMinute * 60000 + now.wSecond * 1000 + now.wMilliseconds;
  return (long double)ms / 1000;
}

void SleepMs(uint32_t milliseconds) {
  Sleep(milliseconds);
}
