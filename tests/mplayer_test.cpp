// The mplayer companion: its switches and name, its MCI strings, the end of the media and its exit code.
#include "mplayer/mplayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programkit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using MplayerTest = SimTest;

// How the simulated device answers. Its position is the time since the play, up to where it
// stops moving.
struct Device {
  MCIERROR open = 0;
  MCIERROR play = 0;
  const char* length = "1000";   // the status answer; nullptr: the status command fails
  int64_t notifyAfterMs = 1000;  // after the play, to the window given with "notify"; -1: never
  WPARAM notification = MCI_NOTIFY_SUCCESSFUL;
  int64_t stopsAfterMs = -1;  // when its mode stops being "playing"; -1: at the notification, if any
  int64_t movesForMs = -1;    // how long its position moves; -1: while it plays
  bool tellsPosition = true;
  const char* lengthWhilePlaying = nullptr;  // the length told after the play, when it differs
};

const MCIERROR Refused = 263;  // any error will do
int64_t PlayedAtMs = -1;

void Script(const Device& device) {
  PlayedAtMs = -1;
  sim::OnMci([device](const std::string& command, HWND callback, std::string& answer) -> MCIERROR {
    auto is = [&](const char* verb) { return command.rfind(verb, 0) == 0; };
    auto asks = [&](const char* item) { return is("status ") && command.find(item) != std::string::npos; };
    const int64_t sincePlay = int64_t(sim::NowMs()) - PlayedAtMs;
    const int64_t stops = device.stopsAfterMs >= 0 ? device.stopsAfterMs : device.notifyAfterMs;
    if (is("open ") || is("MCI_OPEN ")) return device.open;
    if (asks(" mode")) {
      answer = PlayedAtMs >= 0 && (stops < 0 || sincePlay < stops) ? "playing" : "stopped";
      return 0;
    }
    if (asks(" position")) {
      if (!device.tellsPosition) return Refused;
      int64_t moves = device.movesForMs >= 0 ? device.movesForMs : stops;
      answer = std::to_string(PlayedAtMs < 0 ? 0 : moves >= 0 && sincePlay > moves ? moves : sincePlay);
      return 0;
    }
    if (asks(" length")) {
      if (!device.length) return Refused;
      answer = PlayedAtMs >= 0 && device.lengthWhilePlaying ? device.lengthWhilePlaying : device.length;
    }
    if (is("play ")) {
      if (device.play != 0) return device.play;
      PlayedAtMs = int64_t(sim::NowMs());
      if (device.notifyAfterMs >= 0 && callback && command.find(" notify") != std::string::npos) {
        sim::At(sim::NowMs() + uint64_t(device.notifyAfterMs),
                [callback, device] { sim::PostToProgram(callback, MM_MCINOTIFY, device.notification, 1); });
      }
    }
    return 0;
  });
}

// The commands of a run, the status asks after the play left out.
std::vector<std::string> Commands(const std::string& open, const std::string& target, bool played) {
  if (!played) return {open, "close " + target};
  return {open, "set " + target + " time format milliseconds", "status " + target + " length",
          "play " + target + " notify", "close " + target};
}

std::vector<std::string> Commands(const std::string& target, bool played) {
  return Commands("open " + target, target, played);
}

// The status commands after the play: the device asked how far it is.
std::vector<std::string> Asks(const std::string& target) {
  std::vector<std::string> asks;
  bool played = false;
  for (const std::string& command : sim::MciCommands()) {
    played = played || command.rfind("play ", 0) == 0;
    if (played && command.rfind("status " + target, 0) == 0)
      asks.push_back(command.substr(command.rfind(' ') + 1));
  }
  return asks;
}

std::vector<std::string> WithoutAsks(const std::string& target) {
  std::vector<std::string> rest;
  bool played = false;
  for (const std::string& command : sim::MciCommands()) {
    played = played || command.rfind("play ", 0) == 0;
    if (!(played && command.rfind("status " + target, 0) == 0)) rest.push_back(command);
  }
  return rest;
}

TEST_F(MplayerTest, TheSwitchesInEitherOrderOrAloneLeaveTheRestOfTheLineAsTheFile) {
  struct {
    const char* tail;
    const char* target;
    bool played;
  } cases[] = {
      {"/play /close tune.mid", "\"tune.mid\"", true},
      {"/close /play D:\\My Music\\a b.mid", "\"D:\\My Music\\a b.mid\"", true},
      {"/PLAY /Close x.avi", "\"x.avi\"", true},
      {"/play  two  blanks.mid", "\"two  blanks.mid\"", true},
      {"/play /close /playlist.mid", "\"/playlist.mid\"", true},
      {"/play/close a.mid", "\"/play/close a.mid\"", false},
      {"/play /close ", "\"\"", true},
      {"/close tune.mid", "\"tune.mid\"", false},
      {"tune.mid", "\"tune.mid\"", false},
  };
  for (const auto& c : cases) {
    NewCase();
    Script(Device{});
    EXPECT_EQ(RunProgram(MediaPlayerMain, c.tail, OneLineScript, {}, MediaPlayerConsoleUse), 0u) << c.tail;
    EXPECT_EQ(WithoutAsks(c.target), Commands(c.target, c.played)) << c.tail;
    EXPECT_EQ(sim::NowMs(), c.played ? 1000u : 0u) << c.tail;
  }
}

TEST_F(MplayerTest, TheNameLosesOneEnclosingPairOfQuotesAndItsTrailingBlanksAndDots) {
  struct {
    const char* tail;
    const char* target;
  } cases[] = {
      {"/play /close \"a b.mid\"", "\"a b.mid\""},
      {"/play /close \"D:\\My Music\\a b.mid\"  ", "\"D:\\My Music\\a b.mid\""},
      {"/play /close tune.mid ", "\"tune.mid\""},
      {"/play /close tune.mid. .", "\"tune.mid\""},
      {"/play /close \"\"q.mid\"\"", "\"\"q.mid\"\""},  // one pair only
      {"/play /close \"half.mid", "\"\"half.mid\""},    // no pair
      {"/play /close a\"b\".mid", "\"a\"b\".mid\""},
      {"/play /close \"\"", "\"\""},
  };
  for (const auto& c : cases) {
    NewCase();
    Script(Device{});
    EXPECT_EQ(RunProgram(MediaPlayerMain, c.tail, OneLineScript, {}, MediaPlayerConsoleUse), 0u) << c.tail;
    EXPECT_EQ(WithoutAsks(c.target), Commands(c.target, true)) << c.tail;
  }
}

TEST_F(MplayerTest, ANameHoldingAnExclamationMarkOpensByCommandUnderAnAliasThatTheStringsThenUse) {
  Script(Device{});
  EXPECT_EQ(RunProgram(MediaPlayerMain, "/play /close D:\\Wham!\\Yeah!.mid ", OneLineScript, {},
                       MediaPlayerConsoleUse),
            0u);
  EXPECT_EQ(WithoutAsks("media"), Commands("MCI_OPEN D:\\Wham!\\Yeah!.mid|media", "media", true));
  EXPECT_EQ(ArgsOf("mciSendCommandA"), std::vector<std::string>{"0|803|600|D:\\Wham!\\Yeah!.mid|media"});
  EXPECT_EQ(sim::NowMs(), 1000u);

  // The command string that the name would make is refused by MCI itself.
  NewCase();
  EXPECT_EQ(mciSendStringA("open \"D:\\Wham!\\Yeah!.mid\"", nullptr, 0, nullptr), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(mciSendStringA("open \"tune.mid \"", nullptr, 0, nullptr), MCIERR_EXTENSION_NOT_FOUND);
}

TEST_F(MplayerTest, AFullPathOfMaxPathCharactersOrMoreOpensUnderItsShortNameWhereTheVolumeHasOne) {
  const std::string folder = "D:\\" + std::string(240, 'f');
  const std::string path = folder + "\\the long tune.mid";
  ASSERT_GE(path.size(), size_t(MAX_PATH));
  const std::string shortPath = "D:\\FFFFFF~1\\THELON~1.MID";
  struct {
    const char* what;
    std::string tail;
    bool shortName;
    std::string target;
    unsigned exitCode;
  } cases[] = {
      {"a short name", "/play /close " + path, true, "\"" + shortPath + "\"", 0},
      {"a short name, the path in quotes", "/play /close \"" + path + "\"", true, "\"" + shortPath + "\"", 0},
      // The volume keeps no short names: the long name goes on, and MCI refuses it as today.
      {"none", "/play /close " + path, false, "\"" + path + "\"", 1},
  };
  for (const auto& c : cases) {
    NewCase();
    Script(Device{});
    if (c.shortName) sim::SetShortName(path, shortPath);
    EXPECT_EQ(RunProgram(MediaPlayerMain, c.tail, OneLineScript, {}, MediaPlayerConsoleUse), c.exitCode)
        << c.what;
    EXPECT_EQ(sim::MciCommands().at(0), "open " + c.target) << c.what;
    // The call is asked with the prefix that lifts its own MAX_PATH limit.
    const std::vector<std::string> asked = ArgsOf("GetShortPathNameW");
    ASSERT_EQ(asked.size(), 2u) << c.what;
    EXPECT_EQ(asked[0], "\\\\?\\" + path + "|0") << c.what;  // the size first
    EXPECT_EQ(asked[1].substr(0, asked[1].rfind('|')), "\\\\?\\" + path) << c.what;
  }
}

TEST_F(MplayerTest,
       ItEndsAtTheNotificationOrOnceTheDeviceStopsMovingPastItsLengthAndTellsAFailureByExitCodeOne) {
  struct {
    const char* what;
    Device device;
    unsigned exitCode;
    uint64_t endMs;
    std::vector<std::string> asks;  // after the play
  } cases[] = {
      {"played to its end", {}, 0, 1000, {"position"}},
      {"aborted", {.notification = MCI_NOTIFY_ABORTED}, 0, 1000, {"position"}},
      {"failed while playing", {.notification = MCI_NOTIFY_FAILURE}, 1, 1000, {"position"}},
      // MIDI without a MIDI device under Wine: "playing" for ever, the position standing at 0.
      {"no notification, the position standing",
       {.length = "2000", .notifyAfterMs = -1, .movesForMs = 0},
       0,
       5000,
       {"position", "mode", "position", "length"}},
      {"no notification, the position at the length",
       {.length = "2000", .notifyAfterMs = -1, .movesForMs = 2000},
       0,
       5000,
       {"position", "mode", "position", "length"}},
      {"no notification, the mode stopped",
       {.length = "2000", .notifyAfterMs = -1, .stopsAfterMs = 2000},
       0,
       5000,
       {"position", "mode"}},
      {"no notification, the position told by no one",
       {.length = "2000", .notifyAfterMs = -1, .tellsPosition = false},
       0,
       5000,
       {"position", "mode", "position", "length"}},
      // An estimated length (a variable-bitrate MP3) that grows as the device reads on.
      {"a length that grows, then the notification",
       {.length = "2000", .notifyAfterMs = 9000, .lengthWhilePlaying = "9000"},
       0,
       9000,
       {"position", "mode", "position", "length", "mode", "position", "length", "mode", "position", "length",
        "mode", "position", "length"}},
      {"a length that grows, no notification, the position stops at it",
       {.length = "2000", .notifyAfterMs = -1, .movesForMs = 7000, .lengthWhilePlaying = "7000"},
       0,
       7000,
       {"position", "mode", "position", "length", "mode", "position", "length", "mode", "position",
        "length"}},
      {"a length that stays while the position moves on past it",
       {.length = "2000", .notifyAfterMs = 9000},
       0,
       5000,
       {"position", "mode", "position", "length"}},
      {"no length told",
       {.length = nullptr, .notifyAfterMs = 3500},
       0,
       3500,
       {"mode", "position", "mode", "position", "mode", "position"}},
      {"no length told and no notification: it asks until the device stops",
       {.length = nullptr, .notifyAfterMs = -1, .stopsAfterMs = 2500},
       0,
       3000,
       {"mode", "position", "mode", "position", "mode"}},
      {"no length told and no notification: the position standing from the margin on",
       {.length = nullptr, .notifyAfterMs = -1, .movesForMs = 0},
       0,
       3000,
       {"mode", "position", "mode", "position", "mode", "position"}},
      {"no length told, no notification, no position: it asks until the device stops",
       {.length = nullptr, .notifyAfterMs = -1, .stopsAfterMs = 4500, .tellsPosition = false},
       0,
       5000,
       {"mode", "position", "mode", "position", "mode", "position", "mode", "position", "mode"}},
      {"cannot be played", {.play = Refused}, 1, 0, {}},
  };
  for (const auto& c : cases) {
    NewCase();
    Script(c.device);
    EXPECT_EQ(RunProgram(MediaPlayerMain, "/play /close a.mid", OneLineScript, {}, MediaPlayerConsoleUse),
              c.exitCode)
        << c.what;
    EXPECT_EQ(sim::NowMs(), c.endMs) << c.what;
    EXPECT_EQ(WithoutAsks("\"a.mid\""), Commands("\"a.mid\"", true)) << c.what;
    EXPECT_EQ(Asks("\"a.mid\""), c.asks) << c.what;
    EXPECT_TRUE(sim::OwnWindows().empty()) << c.what;
    EXPECT_EQ(sim::CountCalls("ReadConsoleInputA"), 0) << c.what;
  }
  NewCase();
  Script(Device{.open = Refused});
  EXPECT_EQ(RunProgram(MediaPlayerMain, "/play /close a.mid", OneLineScript, {}, MediaPlayerConsoleUse), 1u);
  EXPECT_EQ(sim::MciCommands(), std::vector<std::string>{"open \"a.mid\""});
}

// A device that never ends the play by itself: without a bound the companion would stay for good.
TEST_F(MplayerTest, EveryWaitEndsAtItsLimitWhateverTheDeviceSays) {
  const uint64_t sixHoursMs = 6ull * 60 * 60 * 1000;
  struct {
    const char* what;
    Device device;
    uint64_t endMs;
  } cases[] = {
      {"no length, no position, playing for ever",
       {.length = nullptr, .notifyAfterMs = -1, .tellsPosition = false},
       sixHoursMs},
      {"no length, the position moving for ever", {.length = nullptr, .notifyAfterMs = -1}, sixHoursMs},
      {"a length that keeps growing ahead of the position",
       {.length = "2000", .notifyAfterMs = -1, .lengthWhilePlaying = "2000000000"},
       sixHoursMs},
      {"a length of five hours that keeps growing",
       {.length = "18000000", .notifyAfterMs = -1, .lengthWhilePlaying = "2000000000"},
       2 * 18000000 + 3000},
      // The length and the margin must stay one timer's time, not wrap below 0.
      {"a length near 2^31, the position standing",
       {.length = "2147480000", .notifyAfterMs = -1, .movesForMs = 0},
       2147483000},
      {"a length past 2^31, the position standing",
       {.length = "4294967296", .notifyAfterMs = -1, .movesForMs = 0},
       0x7FFFFFFF},
      {"a length past 2^31, then the notification", {.length = "4294967296", .notifyAfterMs = 1000}, 1000},
  };
  for (const auto& c : cases) {
    NewCase();
    Script(c.device);
    sim::SetTimeLimitMs(c.endMs + 1000);  // an endless wait fails at once there
    EXPECT_EQ(RunProgram(MediaPlayerMain, "/play /close a.mid", OneLineScript, {}), 0u) << c.what;
    EXPECT_EQ(sim::NowMs(), c.endMs) << c.what;
    EXPECT_EQ(sim::MciCommands().back(), "close \"a.mid\"") << c.what;
  }
}

// The device of MIDI without a MIDI device (never a notification, its position standing) and
// one that gives no length, stopping after 2.5 s, each with what can fail around the wait.
TEST_F(MplayerTest, WithoutANotifyWindowOrATimerThePlayStillEndsWithinItsBound) {
  const Device standing = {.length = "2000", .notifyAfterMs = -1, .movesForMs = 0};
  const Device notifying = {.length = "2000", .notifyAfterMs = 1500};
  const Device lengthless = {
      .length = nullptr, .notifyAfterMs = -1, .stopsAfterMs = 2500, .movesForMs = 2000};
  struct {
    const char* what;
    Device device;
    std::vector<const char*> failing;
    const char* play;
    uint64_t endMs;
  } cases[] = {
      {"no window, standing", standing, {"CreateWindowExA"}, "play \"a.mid\"", 5000},
      {"no window, a device that would notify", notifying, {"CreateWindowExA"}, "play \"a.mid\"", 5000},
      {"no window, no length", lengthless, {"CreateWindowExA"}, "play \"a.mid\"", 3000},
      {"no timer, standing", standing, {"SetTimer"}, "play \"a.mid\" notify", 5000},
      {"no timer, the notification", notifying, {"SetTimer"}, "play \"a.mid\" notify", 2000},
      {"no timer, no length", lengthless, {"SetTimer"}, "play \"a.mid\" notify", 3000},
      {"neither, standing", standing, {"CreateWindowExA", "SetTimer"}, "play \"a.mid\"", 5000},
      {"neither, no length", lengthless, {"CreateWindowExA", "SetTimer"}, "play \"a.mid\"", 3000},
      {"no message queue, standing", standing, {"GetMessageA"}, "play \"a.mid\" notify", 5000},
      {"no message queue, the notification", notifying, {"GetMessageA"}, "play \"a.mid\" notify", 2000},
      {"no queue at all, no length",
       lengthless,
       {"GetMessageA", "PeekMessageA"},
       "play \"a.mid\" notify",
       3000},
  };
  for (const auto& c : cases) {
    NewCase();
    Script(c.device);
    for (const char* call : c.failing) sim::InjectFault({.call = call, .fromThenOn = true});
    EXPECT_EQ(RunProgram(MediaPlayerMain, "/play /close a.mid", OneLineScript, {}, MediaPlayerConsoleUse), 0u)
        << c.what;
    EXPECT_EQ(sim::NowMs(), c.endMs) << c.what;
    const std::vector<std::string> commands = WithoutAsks("\"a.mid\"");
    ASSERT_GE(commands.size(), 2u) << c.what;
    EXPECT_EQ(commands[commands.size() - 2], c.play) << c.what;
    EXPECT_EQ(commands.back(), "close \"a.mid\"") << c.what;
  }
}

TEST_F(MplayerTest, TheTimerIsKilledUnderTheWindowAndIdItWasSetWith) {
  // Past the length the timer is set anew under the same id, to ask every second.
  struct {
    const char* what;
    bool window;
  } cases[] = {{"the notify window's", true}, {"the thread's, without a window", false}};
  for (const auto& c : cases) {
    NewCase();
    Script({.length = "2000", .notifyAfterMs = -1, .movesForMs = 0});
    if (!c.window) sim::InjectFault({.call = "CreateWindowExA"});
    EXPECT_EQ(RunProgram(MediaPlayerMain, "/play /close a.mid", OneLineScript, {}, MediaPlayerConsoleUse), 0u)
        << c.what;
    const std::vector<std::string> set = ArgsOf("SetTimer");
    ASSERT_EQ(set.size(), 2u) << c.what;
    const std::string owner = c.window ? ArgsOf("DestroyWindow").at(0) : "0";
    EXPECT_EQ(set[0], owner + "|1|5000") << c.what;
    // A thread timer goes by the id that SetTimer gave, not by the one asked for.
    const std::string id = set[1].substr(set[1].find('|') + 1, set[1].rfind('|') - set[1].find('|') - 1);
    EXPECT_EQ(id == "1", c.window) << c.what << ": id " << id;
    EXPECT_EQ(set[1], owner + "|" + id + "|1000") << c.what;
    EXPECT_EQ(ArgsOf("KillTimer"), std::vector<std::string>{owner + "|" + id}) << c.what;
  }
}

TEST_F(MplayerTest, ThePlayNotifiesItsOwnMessageOnlyWindow) {
  Script(Device{});
  EXPECT_EQ(RunProgram(MediaPlayerMain, "/play /close a.mid", OneLineScript, {}, MediaPlayerConsoleUse), 0u);
  const std::vector<std::string> windows = ArgsOf("CreateWindowExA");
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0], "STATIC||fffffffffffffffd");  // HWND_MESSAGE
  const std::vector<std::string> destroyed = ArgsOf("DestroyWindow");
  ASSERT_EQ(destroyed.size(), 1u);
  const std::string play = ArgsOf("mciSendStringA").at(3);
  EXPECT_EQ(play.substr(0, play.find('|')), "play \"a.mid\" notify");
  EXPECT_EQ(play.substr(play.rfind('|') + 1), destroyed[0]);
}

TEST_F(MplayerTest, AVideoWindowTakesTheShowValueOfTheStart) {
  struct {
    DWORD flags;
    WORD show;
    const char* state;  // nullptr: no window command
  } cases[] = {
      {STARTF_USESHOWWINDOW, SW_MINIMIZE, "minimize"},
      {STARTF_USESHOWWINDOW, SW_SHOWNORMAL, "show normal"},
      {STARTF_USESHOWWINDOW, SW_SHOWMINNOACTIVE, "show min noactive"},
      {STARTF_USESHOWWINDOW, SW_SHOWDEFAULT, nullptr},
      {0, SW_MINIMIZE, nullptr},
  };
  for (const auto& c : cases) {
    NewCase();
    Script(Device{});
    sim::SetStartupShow(c.flags, c.show);
    EXPECT_EQ(RunProgram(MediaPlayerMain, "/play /close movie.avi", OneLineScript, {}, MediaPlayerConsoleUse),
              0u)
        << c.show;
    std::vector<std::string> expected = Commands("\"movie.avi\"", true);
    if (c.state) expected.insert(expected.begin() + 1, std::string("window \"movie.avi\" state ") + c.state);
    EXPECT_EQ(WithoutAsks("\"movie.avi\""), expected) << c.show;
  }
}

}  // namespace
