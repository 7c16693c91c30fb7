// The whole run of launcher between start-up and exit.
#include "launcher/launcher.h"

int32_t LauncherMain() {
  SetColours(14, 1);
  const PlayerRow* player = nullptr;
  if (Find(1, Lower(CommandTail()), ".wav") != 0) {
    // The tail goes to the sound call as the caller wrote it; only the test is lower-cased.
    sndPlaySoundA(CommandTail().Arg(), SND_ASYNC);
  } else {
    player = LaunchPlayer();
    BusyDelay(MediaStartPauseUnits);
  }
  RunIntro();
  if (player) {
    ClosePlayerWindows(player->titleMarker);
    if (player->secondMarker) ClosePlayerWindows(player->secondMarker);
  }
  sndPlaySoundA(nullptr, SND_ASYNC);  // a null name stops any wave sound still playing
  return 0;
}
