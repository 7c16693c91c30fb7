// The whole run of the mplayer companion: switches, open, play to the end, close.
#include "mplayer/mplayer.h"
#include "shared/mci.h"

namespace {

struct Switch {
  const char* name;
  bool* given;  // null: taken off the tail, and nothing more
};

bool PlayGiven = false;

// "/close" changes nothing: the companion ends at the media's end either way, as it shows no controls.
const Switch Switches[] = {{"/play", &PlayGiven}, {"/close", nullptr}};

// MCI's words for the window states a starter can ask for, by show value. The default show
// leaves the window as the device shows it.
const char* const WindowStates[] = {
    "hide", "show normal", "show minimized",    "show maximized", "show noactivate",
    "show", "minimize",    "show min noactive", "show na",        "restore"};

// Past the media's own length and this margin, the device is asked whether the media still
// plays: a device may never send its notification (a MIDI file without a MIDI device under Wine
// plays on "playing" forever, its position standing at 0).
const int32_t EndMarginMs = 3000;
// The longest figure taken from a device, so that the length and the margin still make a timer's
// time (at most 2^31 - 1 ms).
const int32_t LongestWaitMs = 0x7FFFFFFF - EndMarginMs;
// No wait lasts for ever, whatever a device says: a play ends at the latest after six hours,
// longer than any one piece of music or film, or at twice the length told at its start and the
// margin where that is later. A device that tells neither length nor position and says "playing"
// for ever without a notification would otherwise keep the companion for good.
const int64_t LongestPlayMs = 6LL * 60 * 60 * 1000;
const UINT_PTR EndTimer = 1;
// How often the device is asked once it is due: from the start for a device that gave no
// length, from the length and its margin for one that did.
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
        if (option.given) *option.given = true;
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

// A number that the device tells, in the time format set; -1 when it does not tell it.
int32_t StatusNumber(const Text& target, const char* item) {
  Text answer;
  if (SendMci("status ", target, item, nullptr, &answer) != 0 || answer.Empty()) return -1;
  long double number = ParseNumber(answer);
  if (!(number >= 0)) return -1;
  return number > LongestWaitMs ? LongestWaitMs : (int32_t)number;
}

// The media's length in milliseconds, or -1 when the device does not tell it.
int32_t MediaLengthMs(const Text& target) {
  if (SendMci("set ", target, " time format milliseconds") != 0) return -1;
  return StatusNumber(target, " length");
}

// Whether the device still plays: a device that cannot tell has ended, as far
// as anyone can know.
bool StillPlaying(const Text& target) {
  Text answer;
  return SendMci("status ", target, " mode", nullptr, &answer) == 0 && answer == Text("playing");
}

// Whether the media has come to its end, asked once the wait is due: the device no longer plays;
// its position (which it may not tell) stands where it stood at the last ask, for a device without
// a length only from the margin on (a device may take a moment to start); or, for a device with a
// length, the position is not told or has reached the length told now (an estimate, as for a
// variable-bitrate MP3, may grow while it plays). A position that still moves is still playing.
bool PlayEnded(const Text& target, int32_t lengthMs, int64_t waitedMs, int32_t* lastPositionMs) {
  if (!StillPlaying(target)) return true;
  int32_t positionMs = StatusNumber(target, " position");
  bool standing = positionMs >= 0 && positionMs == *lastPositionMs;
  *lastPositionMs = positionMs;
  if (lengthMs < 0) return standing && waitedMs >= EndMarginMs;
  int32_t nowLengthMs = StatusNumber(target, " length");
  return standing || positionMs < 0 || positionMs >= (nowLengthMs >= 0 ? nowLengthMs : lengthMs);
}

// Waits for the end of a play under way: MCI's notification, or the device's word once the wait is
// due, or the wait's limit. A timer wakes the wait; without one (or when the message queue fails),
// a sleep of a second at a time stands in for it, so that the wait keeps its end whatever can be
// had. Gives the exit code.
int32_t WaitForEnd(const Text& target, HWND notify, int32_t lengthMs) {
  const int64_t dueMs = lengthMs >= 0 ? (int64_t)lengthMs + EndMarginMs : (int64_t)AskEveryMs;
  const int64_t limitMs = 2 * (int64_t)lengthMs + EndMarginMs > LongestPlayMs
                              ? 2 * (int64_t)lengthMs + EndMarginMs
                              : LongestPlayMs;
  int32_t lastPositionMs = lengthMs >= 0 ? StatusNumber(target, " position") : -1;
  // Without a window the timer goes to the thread, under an id of its own.
  UINT_PTR timer = SetTimer(notify, EndTimer, (UINT)dueMs, nullptr);
  const UINT_PTR timerId = notify ? EndTimer : timer;
  int64_t waitedMs = 0;
  bool ticked = false;
  int32_t exitCode = 0;
  for (MSG message;;) {
    bool tick = false;
    if (timer && GetMessageA(&message, nullptr, 0, 0) > 0) {
      tick = message.message == WM_TIMER;
      // The first tick comes when the wait is due, counted from the timer's start whatever the
      // sleeps counted meanwhile; from then on the device is asked every second.
      if (tick && !ticked && dueMs != (int64_t)AskEveryMs) SetTimer(notify, timerId, AskEveryMs, nullptr);
      if (tick) waitedMs = ticked ? waitedMs + AskEveryMs : (waitedMs > dueMs ? waitedMs : dueMs);
      ticked = ticked || tick;
    } else if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      SleepMs(AskEveryMs);
      waitedMs += AskEveryMs;
      message.message = WM_NULL;
      tick = true;
    }
    if (message.message == MM_MCINOTIFY) {
      exitCode = message.wParam == MCI_NOTIFY_FAILURE ? 1 : 0;
      break;
    }
    if (tick) {
      if (waitedMs >= dueMs &&
          (PlayEnded(target, lengthMs, waitedMs, &lastPositionMs) || waitedMs >= limitMs))
        break;
    } else if (message.message != WM_TIMER) {
      DispatchMessageA(&message);
    }
  }
  if (timer) KillTimer(notify, timerId);
  return exitCode;
}

// Plays to the end; 1 when the play cannot start, or MCI's notification tells a failure.
int32_t PlayToEnd(const Text& target) {
  HWND notify = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  int32_t lengthMs = MediaLengthMs(target);
  int32_t exitCode = 1;
  // A notification without a window to take it would go to whichever thread MCI sends it from.
  if (SendMci("play ", target, notify ? " notify" : "", notify) == 0)
    exitCode = WaitForEnd(target, notify, lengthMs);
  if (notify) DestroyWindow(notify);
  return exitCode;
}

}  // namespace

static const char Usage[] =
    "usage: mplayer.exe /play /close MEDIAFILE\n"
    "Plays MEDIAFILE through the Media Control Interface to its end and ends:\n"
    "exit code 0, or 1 when it cannot be played. launcher starts it for the files\n"
    "that no configured player takes. MEDIAFILE is the rest of the command line,\n"
    "one pair of quotes around it taken off. It reads no match.tmp and no\n"
    "..\\orv.cnf.";

Text Unquoted(const Text& name) {
  Text trimmed = TrimRight(name);
  int32_t length = Length(trimmed);
  if (length >= 2 && CodeAt(trimmed, 1) == '"' && CodeAt(trimmed, length) == '"')
    return Mid(trimmed, 2, length - 2);
  return name;
}

Text CompanionMediaName(const Text& tail) {
  return MciName(Unquoted(TakeSwitches(tail)));
}

int32_t MediaPlayerMain() {
  if (ShowUsageWhenAsked(Usage)) return 0;
  PlayGiven = false;
  Text name = CompanionMediaName(CommandTail());
  Text target = MciTarget(name);
  if (OpenMci(name) != 0) return 1;
  int32_t exitCode = 0;
  if (PlayGiven) {
    ShowAsStarted(target);
    exitCode = PlayToEnd(target);
  }
  SendMci("close ", target);
  return exitCode;
}
