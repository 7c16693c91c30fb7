// launcher: plays a .wav itself, hands every other media file to an outside player.
#include "launcher/launcher.h"

int main() {
  StartUp();
  EndProcess(LauncherMain());
}
