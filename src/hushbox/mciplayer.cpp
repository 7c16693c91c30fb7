// The whole run of hushbox between start-up and exit.
#include "hushbox/hushbox.h"
#include "shared/mci.h"

static const char Usage[] =
    "usage: hushbox.exe MEDIAFILE\n"
    "Plays MEDIAFILE (a .wav file, or what the Media Control Interface plays)\n"
    "while the console shows the intro script match.tmp of the working folder,\n"
    "which the run then rewrites: keep the script elsewhere and copy it there\n"
    "before each run. MEDIAFILE is the rest of the command line as written.\n"
    "It reads no ..\\orv.cnf (that is launcher's) and starts no other program.";

int32_t MciPlayerMain() {
  if (ShowUsageWhenAsked(Usage)) return 0;
  SetColours(IntroForeground, IntroBackground);
  Text tail = CommandTail();
  Text name = MciName(tail);
  if (WaveMarkAt(tail) != 0) {
    sndPlaySoundA(WaveName(tail).Arg(), SND_ASYNC);
  } else {
    MciStart(name);
    FocusOwnConsole();
    BusyDelay(MediaStartPauseUnits);
  }
  RunIntro();
  // Sent in both branches; after a wave sound it fails and nothing comes of it.
  MciStop(MciTarget(name));
  sndPlaySoundA(nullptr, SND_ASYNC);
  return 0;
}

void MciStart(const Text& name) {
  OpenMci(name);
  SendMci("play ", MciTarget(name));
}

void MciStop(Text target) {
  SendMci("close ", target);
}
