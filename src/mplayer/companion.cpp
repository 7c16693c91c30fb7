// The whole run of the mplayer companion: switches, open, play to the end, close.
#include "mplayer/mplayer.h"
#include "shared/mci.h"

namespace {

struct Switch {
  const char* name;
  bool* given;
};

bool PlayGiven = false;
bool CloseGiven = false;  // it ends at the media's end either way: it shows no controls

const Switch Switches[] = {{"/play", &PlayGiven}, {"/close", &CloseGiven}};

// MCI's words for the window states a starter can ask for, by show value. The default show
// leaves the window as the device shows it.
const char* const WindowStates[] = {
    "hide", "show normal", "show minimized",    "show maximized", "show noactivate",
    "show", "minimize",    "show min noactive", "show na",        "restore"};

// Past the media's own length, the end counts as reached: a device may never send its
// notification (a MIDI file without a MIDI device under Wine plays on "playing" forever).
const int32_t EndMarginMs = 3000;
const int32_t LongestWaitMs = 0x7FFFFFFF - EndMarginMs;
const UINT_PTR EndTimer = 1;
// How often a device that gave no length is asked whether it still plays.
const UINT AskEveryMs = 1000;

// Takes the leading switches off the tail; the rest is the file's name as written.
Text TakeSwitches(Text tail) {
  for (bool found = true; found;) {
    found = false;
    Text lowered = Lower(tail);
    for (const Switch& option : Switches) {
      int32_t length = Length(option.name);
      bool ends = Length(tail) == length || CodeAt(tail, length + 1) == ' ';
      if (Find(1, lowered, option.name) == 1 && ends) {
        *option.given = true;
        tail = TrimLeft(Mid(tail, length + 1));
        found = true;
      }
    }
  }
  return tail;
}

// The video window as the starter asked, through its show value.
void ShowAsStarted(const Text& target) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  if (!(startup.dwFlags & STARTF_USESHOWWINDOW) ||
      startup.wShowWindow >= sizeof WindowStates / sizeof *WindowStates)
    return;
  // Only video devices have a window; the others refuse, and nothing comes of it.
  SendMci("window ", target, (Text(" state ") + Text(WindowStates[startup.wShowWindow])).Bytes());
}

// The media's length in milliseconds, or -1 when the device does not tell it.
int32_t MediaLengthMs(const Text& target) {
  Text answer;
  if (SendMci("set ", target, " time format milliseconds") != 0) return -1;
  if (SendMci("status ", target, " length", nullptr, &answer) != 0 || answer.Empty()) return -1;
  long double length = ParseNumber(answer);
  if (!(length >= 0)) return -1;
  return length > LongestWaitMs ? LongestWaitMs : (int32_t)length;
}

// Whether the device still plays: a device that cannot tell has ended, as far
// as anyone can know.
bool StillPlaying(const Text& target) {
  Text answer;
  return SendMci("status ", target, " mode", nullptr, &answer) == 0 && answer == Text("playing");
}

// Plays to the end: MCI's notification, or the length and its margin without one. Without a
// length the device is asked every second whether it still plays; a notify window or a timer
// that cannot be had must not leave the wait without an end.
int32_t PlayToEnd(const Text& target) {
  HWND notify = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  int32_t lengthMs = MediaLengthMs(target);
  int32_t exitCode = 1;
  if (SendMci("play ", target, " notify", notify) == 0) {
    exitCode = 0;
    UINT period = lengthMs >= 0 ? (UINT)(lengthMs + EndMarginMs) : AskEveryMs;
    // Without a window the timer goes to the thread, under an id of its own.
    UINT_PTR timer = SetTimer(notify, EndTimer, period, nullptr);
    MSG message;
    while ((notify || timer) && GetMessageA(&message, nullptr, 0, 0) > 0) {
      if (message.message == MM_MCINOTIFY) {
        exitCode = message.wParam == MCI_NOTIFY_FAILURE ? 1 : 0;
        break;
      }
      if (message.message == WM_TIMER && (lengthMs >= 0 || !StillPlaying(target))) break;
      DispatchMessageA(&message);
    }
    if (timer) KillTimer(notify, notify ? EndTimer : timer);
  }
  if (notify) DestroyWindow(notify);
  return exitCode;
}

}  // namespace

static const char Usage[] =
    "usage: mplayer.exe /play /close MEDIAFILE\n"
    "Plays MEDIAFILE through the Media Control Interface to its end and ends:\n"
    "exit code 0, or 1 when it cannot be played. launcher starts it for the files\n"
    "that no configured player takes. MEDIAFILE is the rest of the command line\n"
    "as written. It reads no match.tmp and no ..\\orv.cnf.";

int32_t MediaPlayerMain() {
  if (ShowUsageWhenAsked(Usage)) return 0;
  PlayGiven = false;
  CloseGiven = false;
  Text target = MciTarget(TakeSwitches(CommandTail()));
  if (SendMci("open ", target) != 0) return 1;
  int32_t exitCode = 0;
  if (PlayGiven) {
    ShowAsStarted(target);
    exitCode = PlayToEnd(target);
  }
  SendMci("close ", target);
  return exitCode;
}
