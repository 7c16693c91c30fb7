// The closing key wait at its plainest, the yardstick of the programs' own:
// Sleep 1 ms, then one look at the console input, until a key is pressed.
#include <windows.h>

int main() {
  HANDLE input = CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return 1;
  for (;;) {
    Sleep(1);
    INPUT_RECORD event;
    DWORD count = 0;
    if (!PeekConsoleInputA(input, &event, 1, &count)) return 1;
    if (count == 0) continue;
    // Releases, mouse moves and focus changes are taken and passed over, as a key wait does.
    if (!ReadConsoleInputA(input, &event, 1, &count) || count == 0) return 1;
    if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown) return 0;
  }
}
