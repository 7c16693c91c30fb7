// The wait for the outside player's window after its start.
#include "launcher/launcher.h"

int32_t PlayerSeen = 0;

namespace {

const int32_t TimeLimitSeconds = PlayerWatchSeconds;
// Every scan sleeps a second, so a steady clock always passes the limit within
// this many scans. The count only decides when the clock lags behind the scans
// (set back, or running slow), which would otherwise stretch the wait by the lag.
const int32_t MostScans = TimeLimitSeconds + 1;
const long double SecondsPerDay = 86400;

// A difference of more than half a day in a wait of seconds means the clock
// passed midnight (forwards or, when set back, backwards).
long double SecondsSince(float start) {
  long double elapsed = SecondsOfDay() - start;
  if (elapsed < -SecondsPerDay / 2) elapsed += SecondsPerDay;
  if (elapsed > SecondsPerDay / 2) elapsed -= SecondsPerDay;
  return elapsed;
}

}  // namespace

void WaitForPlayerWindow(Text marker) {
  TitleToMatch = Lower(marker);
  NoteOwnConsole();
  float start = (float)SecondsOfDay();
  PlayerSeen = 0;
  for (int32_t scans = 1;; ++scans) {
    EnumWindows(WatchEnumProc, EnumerationValue);
    if (PlayerSeen == 0) SleepMs(1000);
    if (PlayerSeen != 0) break;
    if (SecondsSince(start) > TimeLimitSeconds || scans >= MostScans) break;
  }
  PlayerSeen = 0;
}

BOOL CALLBACK WatchEnumProc(HWND window, LPARAM) {
  Text title = WindowTitle(window);
  if (Find(1, Lower(title), TitleToMatch) != 0 && !ShowsAConsole(window, title)) {
    // Gives the player's window time to settle before the console takes the front.
    SleepMs(500);
    PlayerSeen = 1;
  }
  return -1;
}
