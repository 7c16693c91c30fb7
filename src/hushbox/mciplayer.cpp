// The whole run of hushbox between start-up and exit.
#include "hushbox/hushbox.h"
#include "shared/mci.h"

int32_t MciPlayerMain() {
  SetColours(14, 1);
  Text tail = CommandTail();
  Text target = MciTarget(tail);
  if (Find(1, Lower(tail), ".wav") != 0) {
    sndPlaySoundA(tail.Arg(), SND_ASYNC);
  } else {
    MciStart(target);
    FocusOwnConsole();
    BusyDelay(MediaStartPauseUnits);
  }
  RunIntro();
  // Sent in both branches; after a wave sound it fails and nothing comes of it.
  MciStop(target);
  sndPlaySoundA(nullptr, SND_ASYNC);
  return 0;
}

void MciStart(Text target) {
  SendMci("open ", target);
  SendMci("play ", target);
}

void MciStop(Text target) {
  SendMci("close ", target);
}
