// Whole runs of both programs with one Win32 call failing, for every call that
// a clean run makes and at every point where it makes it: once, and from then on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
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
  const char* settings = nullptr;         // null: no settings file
  std::vector<const char*> windows = {};  // there from the start
  std::vector<const char*> started = {};  // appear when a program is started
  int markers = 0;                        // close requests the run may make: one a marker
  char key;                               // typed ahead, more often than the intro polls; 0: none
  bool companion = false;                 // mplayer: no intro, and exit code 1 tells a failure
  void (*device)() = nullptr;             // the simulated MCI device, for the companion
  uint64_t boundMs = 0;                   // the companion's play ends by then, whatever fails
  // Instead of the keys typed ahead: one key press at this time, once the closing wait has begun.
  int keyAtMs = -1;
  bool startedTakeFront = false;  // the started program's last window takes the front
  void (*arrange)() = nullptr;    // the rest of the scene, before the start
};

// Another program's window holds the front when the program starts.
void ForeignFront() {
  sim::SetForeground(sim::AddWindow("Notes - Editor"));
}
// The console ends a few waits with no input at all, as conhost can.
void EmptyWakes() {
  sim::WakeWithoutInput(3);
}
// cmd's "<NUL": standard input is a device, the keys still come from the console.
void InputFromNul() {
  sim::RedirectStdInput(true);
}
// Wine's Unix side redirects standard input: no key ever reaches the console.
void InputFromUnixSide() {
  sim::RedirectStdInputUnnamed(FILE_TYPE_CHAR);
}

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
    {.what = "launcher, a configured player that takes the front",
     .mainFlow = LauncherMain,
     .tail = "song.mp3",
     .settings = Settings,
     .windows = {"launcher"},
     .started = {"Winamp 5", "Song - (Playing)"},
     .markers = 2,
     .key = 'x',
     .startedTakeFront = true},
    {.what = "hushbox, another program's window in front",
     .mainFlow = MciPlayerMain,
     .tail = "song.mp3",
     .windows = {"launcher"},
     .key = 'x',
     .arrange = ForeignFront},
    {.what = "launcher, the key only after the closing wait has begun",
     .mainFlow = LauncherMain,
     .tail = "ding.wav",
     .settings = Settings,
     .windows = {"launcher"},
     .key = 'x',
     .keyAtMs = 2000,
     .arrange = EmptyWakes},
    {.what = "hushbox, standard input from NUL and the key after the wait has begun",
     .mainFlow = MciPlayerMain,
     .tail = "ding.wav",
     .windows = {"launcher"},
     .key = 'x',
     .keyAtMs = 2000,
     .arrange = InputFromNul},
    {.what = "launcher, standard input redirected by Wine's Unix side",
     .mainFlow = LauncherMain,
     .tail = "movie.avi",
     .settings = Settings,
     .windows = {"launcher"},
     .key = 0,
     .arrange = InputFromUnixSide},
};

// The console as each run finds it: none of it what the programs set.
const sim::ConsoleState Found = {0x1F7, 0x7, 0x4F, 25, TRUE};

// What one run did, in the terms of the checks.
struct Outcome {
  std::string ended;  // "exit N" or the hang
  std::string script;
  bool settingsExist;
  std::string settings;
  int openFiles;
  std::map<HWND, int> closeRequests;
  uint64_t endMs;
  sim::ConsoleState console;
};

Outcome RunPath(const Path& path, const sim::Fault* fault) {
  NewCase();
  sim::SetTimeLimitMs(60000);  // the window watch gives up after about 20 s
  sim::WriteFileBytes("match.tmp", Script);
  if (path.settings) sim::WriteFileBytes("../orv.cnf", path.settings);
  for (const char* title : path.windows) sim::AddWindow(title);
  sim::OnStart([&path](const sim::Exec&) {
    HWND last = nullptr;
    for (const char* title : path.started) last = sim::AddWindow(title);
    if (path.startedTakeFront && last) sim::SetForeground(last);
  });
  const WORD scan = path.key == 's' ? 0x1F : 0x2D;
  if (path.key != 0 && path.keyAtMs >= 0)
    sim::At(uint64_t(path.keyAtMs), [&path, scan] { sim::PushKey(path.key, scan); });
  else if (path.key != 0)
    for (int i = 0; i < 40; ++i) sim::PushKey(path.key, scan);
  if (path.arrange) path.arrange();
  sim::SetCommandLine(std::string("program.exe ") + path.tail);
  sim::SetConsoleState(Found);
  FoundWindow = nullptr;  // a new process
  DelayFactor = 0.0f;
  if (path.device) path.device();
  if (fault) sim::InjectFault(*fault);

  Outcome outcome;
  try {
    StartUp(path.companion ? MediaPlayerConsoleUse : ReadsKeys);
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
  outcome.console = sim::StateOfConsole();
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
  // A name probe of standard input that fails with neither answer it knows cannot tell Wine's
  // Unix redirection from a Windows device, where keys do come: the program waits for one.
  const bool probeUndecided = path.key == 0 && FailedOn("GetFinalPathNameByHandleA", "<stdin>") &&
                              o.ended.rfind("hang: WaitForSingleObject", 0) == 0;
  if (o.ended != "exit 0" && !(path.companion && o.ended == "exit 1") && !probeUndecided) fault(o.ended);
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

  // A part of the console may stay as the run set it only when a call that reads or puts back
  // that part failed, or while the run still waits.
  auto anyFailed = [](std::initializer_list<const char*> calls) {
    for (const sim::Call& c : sim::FailedCalls())
      for (const char* call : calls)
        if (c.name == call) return true;
    return false;
  };
  const bool modeCallFailed = anyFailed({"GetConsoleMode", "SetConsoleMode"});
  const sim::ConsoleState& left = probeUndecided ? Found : o.console;
  if ((left.inputMode != Found.inputMode || left.outputMode != Found.outputMode) && !modeCallFailed)
    fault("the console's modes left as " + left.Text());
  if (left.attribute != Found.attribute &&
      !anyFailed({"GetConsoleScreenBufferInfo", "SetConsoleTextAttribute"}))
    fault("the console's attribute left as " + left.Text());
  if ((left.cursorSize != Found.cursorSize || left.cursorVisible != Found.cursorVisible) &&
      !anyFailed({"GetConsoleCursorInfo", "SetConsoleCursorInfo"}))
    fault("the console's cursor left as " + left.Text());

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
  std::set<std::string> failable;  // the calls failed in some run
  int allRuns = 0;
  for (const Path& path : Paths) {
    const Outcome clean = RunPath(path, nullptr);
    ASSERT_EQ(Violations(path, clean), "") << path.what << ", clean";
    ASSERT_EQ(clean.ended, "exit 0") << path.what << ", clean";
    if (!path.companion) {
      ASSERT_EQ(clean.script.substr(0, 1), " ") << path.what << ": a clean run writes the row";
    }
    if (path.keyAtMs >= 0 && sim::CountCalls("WaitForSingleObject") > 0) {
      ASSERT_LT(sim::Calls().back().timeMs, uint64_t(path.keyAtMs) + 1000)
          << path.what << ": the key ends the run";
    }
    std::map<std::string, int> counts;
    for (const sim::Call& call : sim::Calls())
      if (call.name != "SimNoteBusyLoop") ++counts[call.name];

    int runs = 0, ignoring = 0;
    for (const auto& [call, count] : counts) {
      if (!sim::FailingCallNamed(call)) {  // it cannot fail
        ++ignoring;
        continue;
      }
      failable.insert(call);
      for (long nth = 1; nth <= count; ++nth)
        for (bool fromThenOn : {false, true}) {
          const sim::Fault fault{.call = call, .nth = nth, .fromThenOn = fromThenOn};
          const std::string found = Violations(path, RunPath(path, &fault));
          ++runs;
          if (!found.empty())
            faults.push_back(std::string(path.what) + ": " + call + " #" + std::to_string(nth) +
                             (fromThenOn ? " from then on" : " once") + ": " + found);
        }
    }
    allRuns += runs;
    std::printf("%s: %zu call names (%d that cannot fail), %d runs\n", path.what, counts.size(), ignoring,
                runs);
  }
  std::printf("%d runs in all\n", allRuns);
  // The calls of the programs' newer paths are among those failed.
  for (const char* call : {"WaitForSingleObject", "AttachThreadInput", "IsHungAppWindow",
                           "GetWindowThreadProcessId", "GetFileType", "GetFinalPathNameByHandleA"})
    EXPECT_TRUE(failable.count(call)) << call << " is never failed";
  std::string shown;
  for (size_t i = 0; i < faults.size() && i < 40; ++i) shown += faults[i] + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " runs went wrong, the first of them:\n" << shown;
}

}  // namespace
