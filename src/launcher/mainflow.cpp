// The whole run of launcher between start-up and exit.
#include "launcher/launcher.h"

int32_t LauncherMain() {
  SetColours(14, 1);
  Text closeMarker;
  if (Find(1, Lower(CommandTail()), ".wav") != 0) {
    // The tail goes to the sound call as the caller wrote it; only the test is lower-cased.
    sndPlaySoundA(CommandTail().Arg(), SND_ASYNC);
  } else {
    closeMarker = LaunchPlayer();
    // No pause in practice: the calibration is only read by the intro.
    BusyDelay(900000);
  }
  RunIntro();
  if (!closeMarker.Empty()) {
    ClosePlayerWindows(closeMarker);
    // Winamp shows the playing file in a window of its own.
    if (closeMarker == Text("Winamp")) ClosePlayerWindows("(playing)");
  }
  sndPlaySoundA(nullptr, SND_ASYNC);  // a null name stops any wave sound still playing
  return 0;
}
