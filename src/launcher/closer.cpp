// The close request to the outside player's window at the end of the run.
#include "launcher/launcher.h"

namespace {

// A player that stops handling messages must not keep launcher from ending:
// a window already counted as hung fails the send at once, any other after this.
const UINT CloseTimeoutMs = 5000;

bool Contains(const Text& text, const Text& part) {
  return Find(1, text, part) != 0;
}

}  // namespace

void ClosePlayerWindows(Text marker) {
  TitleToMatch = Lower(marker);
  NoteOwnConsole();
  EnumWindows(CloseEnumProc, EnumerationValue);
}

BOOL CALLBACK CloseEnumProc(HWND window, LPARAM) {
  const Text& wanted = TitleToMatch;
  Text shown = WindowTitle(window);
  Text title = Lower(shown);

  // The stem and the ending differ from the whole marker only for a marker with a "."; every
  // marker the callers pass holds none, so for them a title matches by the whole marker.
  int32_t dot = Find(1, wanted, ".");
  Text stem = dot == 0 ? wanted : Mid(wanted, 1, dot - 1 < 6 ? dot - 1 : 6);
  Text ending = Right(wanted, 4);
  bool matches = Contains(title, wanted) ||
                 (Contains(title, stem) && (Contains(title, ending) || Contains(title, " - media")));
  // The sibling program's console, the intro windows and every console or terminal are left alone: a
  // close request to a terminal's window closes all its tabs, this program's own among them.
  if (!matches || Contains(title, "hushbox") || Contains(title, "intros ") || ShowsAConsole(window, shown))
    return -1;

  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, CloseTimeoutMs, &ignored);
  return 0;
}
