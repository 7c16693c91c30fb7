// hushbox: plays its media file through the Media Control Interface.
#include "hushbox/hushbox.h"

int main() {
  StartUp();
  EndProcess(MciPlayerMain());
}
