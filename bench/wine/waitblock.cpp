// The floor of a key wait: one blocking read of the console input after
// another until a key is pressed. Also the minimal console program against
// which the programs' whole run is timed (it starts, takes one key, ends).
// Built a second time with ORV_PROGRAM_IMPORTS: linked to the DLLs that the
// programs import (user32, winmm) without using them, to show what loading
// them costs.
#include <windows.h>
#ifdef ORV_PROGRAM_IMPORTS
#include <mmsystem.h>
#endif

int main(int argc, char**) {
#ifdef ORV_PROGRAM_IMPORTS
  if (argc > 1000) {  // never: the calls only keep the imports
    EnumWindows(nullptr, 0);
    sndPlaySoundA(nullptr, 0);
  }
#else
  (void)argc;
#endif
  HANDLE input = CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return 1;
  for (;;) {
    INPUT_RECORD event;
    DWORD count = 0;
    if (!ReadConsoleInputA(input, &event, 1, &count) || count == 0) return 1;
    if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown) return 0;
  }
}
