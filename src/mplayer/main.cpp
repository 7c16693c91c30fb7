// mplayer: plays one media file through the Media Control Interface and ends when it is done.
#include "mplayer/mplayer.h"

int main() {
  StartUp(MediaPlayerConsoleUse);
  EndProcess(MediaPlayerMain());
}
