// The mplayer companion: its switches, its MCI strings, the end of the media and its exit code.
#include "mplayer/mplayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programkit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using MplayerTest = SimTest;

// How the simulated device answers.
struct Device {
  MCIERROR open = 0;
  MCIERROR play = 0;
  const char* length = "1000";   // the status answer; nullptr: the status command fails
  int64_t notifyAfterMs = 1000;  // after the play; -1: never
  WPARAM notification = MCI_NOTIFY_SUCCESSFUL;
  int64_t stopsAfterMs = -1;  // when its mode stops being "playing"; -1: at the notification, if any
};

const MCIERROR Refused = 263;  // any error will do
int64_t PlayedAtMs = 0;

void Script(const Device& device) {
  sim::OnMci([device](const std::string& command, HWND callback, std::string& answer) -> MCIERROR {
    auto is = [&](const char* verb) { return command.rfind(verb, 0) == 0; };
    if (is("open ")) return device.open;
    if (is("status ") && command.find(" mode") != std::string::npos) {
      const int64_t stops = device.stopsAfterMs >= 0 ? device.stopsAfterMs : device.notifyAfterMs;
      answer = stops < 0 || int64_t(sim::NowMs()) < PlayedAtMs + stops ? "playing" : "stopped";
      return 0;
    }
    if (is("status ")) {
      if (!device.length) return Refused;
      answer = device.length;
    }
    if (is("play ")) {
      PlayedAtMs = int64_t(sim::NowMs());
      if (device.play != 0) return device.play;
      if (device.notifyAfterMs >= 0) {
        sim::At(sim::NowMs() + uint64_t(device.notifyAfterMs),
                [callback, device] { sim::PostToProgram(callback, MM_MCINOTIFY, device.notification, 1); });
      }
    }
    return 0;
  });
}

std::vector<std::string> Commands(const std::string& target, bool played) {
  if (!played) return {"open " + target, "close " + target};
  return {"open " + target, "set " + target + " time format milliseconds", "status " + target + " length",
          "play " + target + " notify", "close " + target};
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
      {"/play /close \"q.mid\"", "\"\"q.mid\"\"", true},
      {"/play /close ", "\"\"", true},
      {"/close tune.mid", "\"tune.mid\"", false},
      {"tune.mid", "\"tune.mid\"", false},
  };
  for (const auto& c : cases) {
    NewCase();
    Script(Device{});
    EXPECT_EQ(RunProgram(MediaPlayerMain, c.tail, OneLineScript, {}), 0u) << c.tail;
    EXPECT_EQ(sim::MciCommands(), Commands(c.target, c.played)) << c.tail;
    EXPECT_EQ(sim::NowMs(), c.played ? 1000u : 0u) << c.tail;
  }
}

TEST_F(MplayerTest, ItEndsAtTheNotificationOrPastTheMediaLengthAndTellsAFailureByExitCodeOne) {
  struct {
    const char* what;
    Device device;
    unsigned exitCode;
    uint64_t endMs;
    std::vector<std::string> commands;
  } cases[] = {
      {"played to its end", {}, 0, 1000, Commands("\"a.mid\"", true)},
      {"aborted", {.notification = MCI_NOTIFY_ABORTED}, 0, 1000, Commands("\"a.mid\"", true)},
      {"failed while playing", {.notification = MCI_NOTIFY_FAILURE}, 1, 1000, Commands("\"a.mid\"", true)},
      {"no notification ever", {.length = "2000", .notifyAfterMs = -1}, 0, 5000, Commands("\"a.mid\"", true)},
      {"a late notification",
       {.length = "2000", .notifyAfterMs = 9000},
       0,
       5000,
       Commands("\"a.mid\"", true)},
      {"no length told", {.length = nullptr, .notifyAfterMs = 70000}, 0, 70000, Commands("\"a.mid\"", true)},
      {"no length told and no notification: it asks until the device stops",
       {.length = nullptr, .notifyAfterMs = -1, .stopsAfterMs = 4500},
       0,
       5000,
       Commands("\"a.mid\"", true)},
      {"cannot be opened", {.open = Refused}, 1, 0, {"open \"a.mid\""}},
      {"cannot be played", {.play = Refused}, 1, 0, Commands("\"a.mid\"", true)},
  };
  for (const auto& c : cases) {
    NewCase();
    Script(c.device);
    EXPECT_EQ(RunProgram(MediaPlayerMain, "/play /close a.mid", OneLineScript, {}), c.exitCode) << c.what;
    EXPECT_EQ(sim::NowMs(), c.endMs) << c.what;
    std::vector<std::string> commands, asked;
    for (const std::string& command : sim::MciCommands())
      (command == "status \"a.mid\" mode" ? asked : commands).push_back(command);
    EXPECT_EQ(commands, c.commands) << c.what;
    // A device that tells its length is never asked; one that does not, once a second
    // until it has ended.
    const size_t asks = c.device.length               ? 0
                        : c.device.notifyAfterMs >= 0 ? c.endMs / 1000 - 1
                                                      : c.endMs / 1000;
    EXPECT_EQ(asked.size(), asks) << c.what;
    EXPECT_TRUE(sim::OwnWindows().empty()) << c.what;
    EXPECT_EQ(sim::CountCalls("ReadConsoleInputA"), 0) << c.what;
  }
}

TEST_F(MplayerTest, ThePlayNotifiesItsOwnMessageOnlyWindow) {
  Script(Device{});
  EXPECT_EQ(RunProgram(MediaPlayerMain, "/play /close a.mid", OneLineScript, {}), 0u);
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
    EXPECT_EQ(RunProgram(MediaPlayerMain, "/play /close movie.avi", OneLineScript, {}), 0u) << c.show;
    std::vector<std::string> expected = Commands("\"movie.avi\"", true);
    if (c.state) expected.insert(expected.begin() + 1, std::string("window \"movie.avi\" state ") + c.state);
    EXPECT_EQ(sim::MciCommands(), expected) << c.show;
  }
}

}  // namespace
