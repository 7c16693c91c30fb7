// The whole run of hushbox between start-up and exit.
#include "hushbox/hushbox.h"
#include "shared/mci.h"

int32_t MciPlayerMain() {
  SetColours(14, 1);
  Text tail = CommandTail();
  Text name = MciName(tail);
  if (Find(1, Lower(tail), ".wav") != 0) {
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
