// The whole run of launcher between start-up and exit.
#include "launcher/launcher.h"
#include "shared/mci.h"

static const char Usage[] =
    "usage: launcher.exe MEDIAFILE\n"
    "Plays MEDIAFILE while the console shows the intro script match.tmp of the\n"
    "working folder (the folder it is started in), which the run then rewrites:\n"
    "keep the script elsewhere and copy it there before each run. MEDIAFILE is\n"
    "the rest of the command line as written; blanks belong to it, quotes stay.\n"
    "A .wav file plays by itself. RealPlayer (.ra, .rm, .swf) and Winamp (.mp3)\n"
    "start from their paths in ..\\orv.cnf, in the folder above the working\n"
    "folder; every other file goes to mplayer.exe, kept beside launcher.exe.";

int32_t LauncherMain() {
  if (ShowUsageWhenAsked(Usage)) return 0;
  SetColours(IntroForeground, IntroBackground);
  const PlayerRow* player = nullptr;
  if (WaveMarkAt(CommandTail()) != 0) {
    // The tail goes to the sound call as the caller wrote it (only the test is lower-cased), a
    // path too long for it as its short form.
    sndPlaySoundA(WaveName(CommandTail()).Arg(), SND_ASYNC);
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
