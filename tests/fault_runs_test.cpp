// Whole runs of both programs with one Win32 call failing, for every call that
// a clean run makes and at every point where it makes it: once, and from then on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "hushbox/hushbox.h"
#include "launcher/launcher.h"
#include "mplayer/mplayer.h"
#include "programkit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using FaultRunsTest = SimTest;

// Two blocks of 128 bytes and the read that finds the end, in few pieces:
// every piece costs a dozen runs.
const std::string Banner(70, '=');
const std::string Script = "0\r\n0\r\n" + Banner + "\r\nTonight: the overture.\r\n" + Banner + "\r\n";
const char* const Settings = "RealPlayerPath=C:\\Real\\realplay.exe\r\nWinAmpPath=C:\\Winamp\\winamp.exe\r\n";

struct Path {
  const char* what;
  int32_t (*mainFlow)();
  const char* tail;
  const char* settings;              // null: no settings file
  std::vector<const char*> windows;  // there from the start
  std::vector<const char*> started;  // appear when a program is started
  int markers;                       // close requests the run may make: one a marker
  char key;                          // typed ahead, more often than the intro polls
  bool companion = false;            // mplayer: no intro, and exit code 1 tells a failure
  void (*device)() = nullptr;        // the simulated MCI device, for the companion
  uint64_t boundMs = 0;              // the companion's play ends by then, whatever fails
};

// The simulated MCI devices: each answers status commands for mode, position and length, and
// notifies the window it is given when it does notify (none, when there is none to give).
struct DeviceModel {
  const char* length;    // nullptr: the device gives none
  int64_t notifiesAtMs;  // after the play; -1: never
  int64_t stopsAtMs;     // its mode: "playing" until then; -1: for ever
  int64_t movesForMs;    // its position: the time since the play, up to this
};

void Model(const DeviceModel& model) {
  sim::OnMci([model](const std::string& command, HWND callback, std::string& answer) -> MCIERROR {
    static uint64_t playedAt = 0;
    auto is = [&](const char* verb) { return command.rfind(verb, 0) == 0; };
    auto asks = [&](const char* item) { return is("status ") && command.find(item) != std::string::npos; };
    const int64_t since = int64_t(sim::NowMs() - playedAt);
    if (asks(" mode")) answer = model.stopsAtMs < 0 || since < model.stopsAtMs ? "playing" : "stopped";
    if (asks(" position")) answer = std::to_string(since < model.movesForMs ? since : model.movesForMs);
    if (asks(" length")) {
      if (!model.length) return 263;
      answer = model.length;
    }
    if (is("play ")) {
      playedAt = sim::NowMs();
      if (callback && model.notifiesAtMs >= 0 && command.find(" notify") != std::string::npos)
        sim::At(playedAt + uint64_t(model.notifiesAtMs),
                [callback] { sim::PostToProgram(callback, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1); });
    }
    return 0;
  });
}

// Plays for a second, tells its length, and notifies.
void OneSecondDevice() {
  Model({"1000", 1000, 1000, 1000});
}

// As MIDI without a MIDI device under Wine: a length, "playing" for ever, the position at 0,
// no notification.
void SilentDevice() {
  Model({"2000", -1, -1, 0});
}

// No length, no notification; it stops after 2.5 s.
void LengthlessDevice() {
  Model({nullptr, -1, 2500, 2500});
}

const Path Paths[] = {
    {"launcher, a .wav file", LauncherMain, "ding.wav", Settings, {"launcher"}, {}, 0, 'x'},
    {"launcher, a configured player row",
     LauncherMain,
     "song.mp3",
     Settings,
     {"launcher"},
     {"Winamp 5", "Song - (Playing)"},
     2,
     'x'},
    {"launcher, a player row without a settings file",
     LauncherMain,
     "clip.rm",
     nullptr,
     {"launcher", "RealPlayer: clip"},
     {},
     1,
     's'},
    {"launcher, the default row", LauncherMain, "movie.avi", Settings, {"launcher"}, {}, 0, 'x'},
    {"hushbox, a .wav file", MciPlayerMain, "ding.wav", nullptr, {"launcher"}, {}, 0, 'x'},
    {"hushbox, the MCI path", MciPlayerMain, "song.mp3", nullptr, {"launcher"}, {}, 0, 's'},
    // The companion's bound: the length and its margin, and the second of the ask that ends it.
    {"mplayer, a file played to its end",
     MediaPlayerMain,
     "/play /close song.mid",
     nullptr,
     {},
     {},
     0,
     'x',
     true,
     OneSecondDevice,
     5000},
    // Without the length (its status refused) it ends when the position has stood from the margin on.
    {"mplayer, a device that never notifies",
     MediaPlayerMain,
     "/play /close song.mid",
     nullptr,
     {},
     {},
     0,
     'x',
     true,
     SilentDevice,
     6000},
    {"mplayer, a device that gives no length",
     MediaPlayerMain,
     "/play /close song.mid",
     nullptr,
     {},
     {},
     0,
     'x',
     true,
     LengthlessDevice,
     3000},
};

// What one run did, in the terms of the checks.
struct Outcome {
  std::string ended;  // "exit N" or the hang
  std::string script;
  bool settingsExist;
  std::string settings;
  int openFiles;
  std::map<HWND, int> closeRequests;
  uint64_t endMs;
};

Outcome RunPath(const Path& path, const sim::Fault* fault) {
  NewCase();
  sim::SetTimeLimitMs(60000);  // the window watch gives up after about 20 s
  sim::WriteFileBytes("match.tmp", Script);
  if (path.settings) sim::WriteFileBytes("../orv.cnf", path.settings);
  for (const char* title : path.windows) sim::AddWindow(title);
  sim::OnStart([&path](const sim::Exec&) {
    for (const char* title : path.started) sim::AddWindow(title);
  });
  for (int i = 0; i < 40; ++i) sim::PushKey(path.key, path.key == 's' ? 0x1F : 0x2D);
  sim::SetCommandLine(std::string("program.exe ") + path.tail);
  FoundWindow = nullptr;  // a new process
  DelayFactor = 0.0f;
  if (path.device) path.device();
  if (fault) sim::InjectFault(*fault);

  Outcome outcome;
  try {
    StartUp();
    EndProcess(path.mainFlow());
  } catch (const sim::ProcessExit& exit) {
    outcome.ended = "exit " + std::to_string(exit.code);
  } catch (const sim::Hang& hang) {
    outcome.ended = "hang: " + hang.where;
  }
  outcome.script = sim::ReadFileBytes("match.tmp");
  outcome.settingsExist = sim::FileExists("../orv.cnf");
  outcome.settings = sim::ReadFileBytes("../orv.cnf");
  outcome.openFiles = sim::OpenFiles();
  outcome.endMs = sim::NowMs();
  for (const sim::Message& m : sim::SentMessages())
    if (m.message == WM_CLOSE) ++outcome.closeRequests[m.window];
  return outcome;
}

bool FailedOn(const char* call, const char* file) {
  for (const sim::Call& c : sim::FailedCalls())
    if (c.name == call && c.args.rfind(std::string(file) + "|", 0) == 0) return true;
  return false;
}

// Everything that must hold whatever failed; empty when it all holds.
std::string Violations(const Path& path, const Outcome& o) {
  std::string found;
  auto fault = [&found](const std::string& what) { found += (found.empty() ? "" : "; ") + what; };
  if (o.ended != "exit 0" && !(path.companion && o.ended == "exit 1")) fault(o.ended);
  if (path.boundMs && o.endMs > path.boundMs) fault("ended at " + std::to_string(o.endMs) + " ms");

  const bool readFailed = FailedOn("ReadFile", "match.tmp");
  const bool writeFailed = FailedOn("WriteFile", "match.tmp");
  std::vector<std::string> allowed = {Script};
  if (!readFailed && !path.companion) {
    // The row as the console tells it, or 0 where the program could not read it.
    for (int row : {sim::CursorY() + 1, 0}) {
      const std::string number = " " + std::to_string(row) + " ";
      allowed.push_back(number + "\r\n");
      // A write that fails loses its bytes, and the later one is still tried.
      if (writeFailed) allowed.insert(allowed.end(), {number, "\r\n", ""});
    }
  }
  if (std::find(allowed.begin(), allowed.end(), o.script) == allowed.end())
    fault("match.tmp holds \"" + o.script + "\"" + (readFailed ? " after a failed read" : ""));

  if (path.settings ? (!o.settingsExist || o.settings != path.settings)
                    : (o.settingsExist && !o.settings.empty()))
    fault("..\\orv.cnf holds \"" + o.settings + "\"");

  int refusedCloses = 0;  // a handle whose close the system refused stays open
  for (const sim::Call& c : sim::FailedCalls()) refusedCloses += c.name == "CloseHandle";
  if (o.openFiles > refusedCloses) fault(std::to_string(o.openFiles) + " file handles left open");

  int requests = 0;
  for (const auto& [window, toWindow] : o.closeRequests) {
    requests += toWindow;
    if (toWindow > path.markers)
      fault(std::to_string(toWindow) + " close requests to window " + HexOf(window));
  }
  if (requests > path.markers) fault(std::to_string(requests) + " close requests in all");
  return found;
}

TEST_F(FaultRunsTest, EveryCallFailingAtEveryPointStillEndsWellAndKeepsTheFiles) {
  std::vector<std::string> faults;
  int allRuns = 0;
  for (const Path& path : Paths) {
    const Outcome clean = RunPath(path, nullptr);
    ASSERT_EQ(Violations(path, clean), "") << path.what << ", clean";
    ASSERT_EQ(clean.ended, "exit 0") << path.what << ", clean";
    if (!path.companion) {
      ASSERT_EQ(clean.script.substr(0, 1), " ") << path.what << ": a clean run writes the row";
    }
    std::map<std::string, int> counts;
    for (const sim::Call& call : sim::Calls())
      if (call.name != "SimNoteBusyLoop") ++counts[call.name];

    int runs = 0, ignoring = 0;
    // Runs the path with the fault; tells whether the call failed at all.
    auto run = [&](const std::string& call, long nth, bool fromThenOn) {
      const sim::Fault fault{.call = call, .nth = nth, .fromThenOn = fromThenOn};
      const std::string found = Violations(path, RunPath(path, &fault));
      ++runs;
      if (!found.empty())
        faults.push_back(std::string(path.what) + ": " + call + " #" + std::to_string(nth) +
                         (fromThenOn ? " from then on" : " once") + ": " + found);
      return !sim::FailedCalls().empty();
    };
    for (const auto& [call, count] : counts) {
      // Its first call fails first, from then on: a call that does not fail
      // then ignores the table (it cannot fail) and needs no further runs.
      if (!run(call, 1, true)) {
        ++ignoring;
        continue;
      }
      run(call, 1, false);
      for (long nth = 2; nth <= count; ++nth)
        for (bool fromThenOn : {false, true}) run(call, nth, fromThenOn);
    }
    allRuns += runs;
    std::printf("%s: %zu call names (%d that cannot fail), %d runs\n", path.what, counts.size(), ignoring,
                runs);
  }
  std::printf("%d runs in all\n", allRuns);
  std::string shown;
  for (size_t i = 0; i < faults.size() && i < 40; ++i) shown += faults[i] + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " runs went wrong, the first of them:\n" << shown;
}

}  // namespace
