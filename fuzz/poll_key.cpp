// PollKey over arbitrary input-event sequences: it never waits, every call consumes events up to
// and including the key press that it reports (or the whole queue when it reports none), and the
// key texts (0, 1 or 2 bytes) follow the key rules. WaitKey gives the first key that PollKey would.
//
// Input: one byte of options, then events. Options bit 0: the first key comes from WaitKey;
// bit 1: the input calls fail.
#include <cstring>
#include <string>
#include <vector>

#include "fuzzkit.h"
#include "sim/sim.h"

namespace {

bool IsModifier(WORD scan) {
  return scan == 0x1D || scan == 0x2A || scan == 0x36 || scan == 0x38 || scan == 0x3A || scan == 0x45 ||
         scan == 0x46;
}

bool IsLetterKey(WORD scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) || (scan >= 0x2C && scan <= 0x32);
}

// Unshifted and shifted characters of the keys that Caps Lock must leave alone.
const char* CapsPair(WORD scan) {
  static const struct {
    WORD scan;
    const char* pair;
  } keys[] = {{0x02, "1!"}, {0x03, "2@"}, {0x04, "3#"}, {0x05, "4$"},  {0x06, "5%"}, {0x07, "6^"},
              {0x08, "7&"}, {0x09, "8*"}, {0x0A, "9("}, {0x0B, "0)"},  {0x0C, "-_"}, {0x0D, "=+"},
              {0x1A, "[{"}, {0x1B, "]}"}, {0x27, ";:"}, {0x28, "'\""}, {0x29, "`~"}, {0x2B, "\\|"},
              {0x33, ",<"}, {0x34, ".>"}, {0x35, "/?"}};
  for (const auto& key : keys)
    if (key.scan == scan) return key.pair;
  return nullptr;
}

// The key text of one event, or nothing (false) for an event that gives no key.
bool KeyOf(const INPUT_RECORD& event, std::string* text) {
  if (event.EventType != KEY_EVENT || !event.Event.KeyEvent.bKeyDown) return false;
  const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
  char ch = key.uChar.AsciiChar;
  const WORD scan = key.wVirtualScanCode;
  const DWORD state = key.dwControlKeyState;
  if (ch == 0 && IsModifier(scan)) return false;
  if (ch == 0) {
    *text = scan == 1 ? std::string(1, (state & CAPSLOCK_ON) ? 27 : 0) : std::string{'\0', char(scan)};
    return true;
  }
  if ((state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) && IsLetterKey(scan)) {
    *text = std::string{'\0', char(scan)};
    return true;
  }
  const char* pair = CapsPair(scan);
  if ((state & CAPSLOCK_ON) && pair) {
    if ((state & SHIFT_PRESSED) && ch == pair[0])
      ch = pair[1];
    else if (!(state & SHIFT_PRESSED) && ch == pair[1])
      ch = pair[0];
  }
  *text = std::string(1, ch);
  return true;
}

// An event: a kind byte, then for a key (kind below 160) the scan code (one byte, or a word when
// kind bit 6 is set), the character (a word when bit 5 is set, none when bit 4 is set, else one
// byte) and the control-key state; for any other kind 16 bytes of payload, after the event type
// as a word for kinds from 240 on.
INPUT_RECORD EventFrom(fuzzkit::Input& in) {
  INPUT_RECORD event;
  std::memset(&event, 0, sizeof event);
  const uint8_t kind = in.Byte();
  if (kind < 160) {
    event.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = event.Event.KeyEvent;
    key.bKeyDown = (kind & 1) ? TRUE : (kind & 2) ? 0 : int(kind);
    key.wRepeatCount = WORD(kind >> 2);
    key.wVirtualScanCode = (kind & 0x40) ? in.Word() : in.Byte();
    if (kind & 0x20)
      key.uChar.UnicodeChar = in.Word();
    else if (!(kind & 0x10))
      key.uChar.AsciiChar = char(in.Byte());
    key.dwControlKeyState = in.Byte() | ((kind & 0x80) ? ENHANCED_KEY : 0);
    key.wVirtualKeyCode = WORD(key.wVirtualScanCode * 3);
    return event;
  }
  static const WORD kinds[] = {MOUSE_EVENT, FOCUS_EVENT, MENU_EVENT, WINDOW_BUFFER_SIZE_EVENT};
  event.EventType = kind < 240 ? kinds[kind % 4] : in.Word();
  // Whatever the other kinds carry, in the place where a key's fields would be.
  const std::string payload = in.Take(sizeof event.Event);
  if (!payload.empty()) std::memcpy(&event.Event, payload.data(), payload.size());
  return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzkit::Input in(data, size);
  const uint8_t options = in.Byte();
  std::vector<INPUT_RECORD> events;
  while (!in.Empty() && events.size() < 512) events.push_back(EventFrom(in));

  sim::Reset();
  StartUp();
  for (const INPUT_RECORD& event : events) sim::PushEvent(event);
  const uint64_t start = sim::NowMs();

  if (options & 2) {
    sim::InjectFault({.call = "PeekConsoleInputA", .fromThenOn = true});
    sim::InjectFault({.call = "ReadConsoleInputA", .fromThenOn = true});
    FUZZ_CHECK(PollKey().Empty(), "a key from failing input calls");
    FUZZ_CHECK(sim::PendingEvents() == events.size(), "failing input calls consumed events");
    return 0;
  }

  // Where each key lies in the queue, and its text.
  std::vector<std::pair<size_t, std::string>> keys;
  for (size_t i = 0; i < events.size(); ++i) {
    std::string text;
    if (KeyOf(events[i], &text)) keys.emplace_back(i, text);
  }

  size_t next = 0;
  if ((options & 1) && !keys.empty()) {
    const std::string key = fuzzkit::Bytes(WaitKey());
    FUZZ_CHECK(key == keys[0].second, "WaitKey gives %s instead of %s", fuzzkit::Shown(key).c_str(),
               fuzzkit::Shown(keys[0].second).c_str());
    FUZZ_CHECK(sim::PendingEvents() == events.size() - keys[0].first - 1);
    next = 1;
  }
  const int sleeps = sim::CountCalls("Sleep");
  for (;;) {
    const size_t before = sim::PendingEvents();
    const std::string key = fuzzkit::Bytes(PollKey());
    FUZZ_CHECK(key.size() <= 2, "a key text of %zu bytes", key.size());
    FUZZ_CHECK(key.size() < 2 || key[0] == '\0', "a two-byte key text that does not start with 0");
    if (key.empty()) {
      FUZZ_CHECK(next == keys.size(), "PollKey gives nothing but key %zu of %zu is waiting", next + 1,
                 keys.size());
      FUZZ_CHECK(sim::PendingEvents() == 0, "PollKey gives nothing and leaves %zu events",
                 sim::PendingEvents());
      break;
    }
    FUZZ_CHECK(before > 0 && next < keys.size(), "a key from nowhere: %s", fuzzkit::Shown(key).c_str());
    FUZZ_CHECK(key == keys[next].second, "key %zu is %s instead of %s", next + 1, fuzzkit::Shown(key).c_str(),
               fuzzkit::Shown(keys[next].second).c_str());
    FUZZ_CHECK(sim::PendingEvents() == events.size() - keys[next].first - 1,
               "key %zu leaves %zu events instead of %zu", next + 1, sim::PendingEvents(),
               events.size() - keys[next].first - 1);
    ++next;
  }
  FUZZ_CHECK(sim::CountCalls("Sleep") == sleeps, "PollKey slept");
  FUZZ_CHECK((options & 1) || sim::NowMs() == start, "PollKey waited");
  FUZZ_CHECK(PollKey().Empty() && sim::PendingEvents() == 0);
  return 0;
}
