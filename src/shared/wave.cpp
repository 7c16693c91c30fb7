// The wave-sound call, in a file of its own: a program that only names media (introkit's plan)
// then links no call that plays a sound.
#include "shared/mci.h"

void PlayWave(const Text& name) {
  WideArg wide(WaveName(name));
  if (wide.Arg()) sndPlaySoundW(wide.Arg(), SND_ASYNC);
}

void StopWave() {
  sndPlaySoundW(nullptr, SND_ASYNC);
}
