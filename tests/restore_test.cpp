// The console as the programs found it: modes, text attribute and cursor put back on every way a
// run ends, also when the console is closed or Ctrl+Break ends it, and when a restore fails.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "hushbox/hushbox.h"
#include "introkit/kit.h"
#include "launcher/launcher.h"
#include "mplayer/mplayer.h"
#include "programkit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

using RestoreTest = SimTest;

// Line input, echo and processed input on; virtual terminal output on; white on red: none of it
// what the programs set, so a part left as the run set it shows.
const sim::ConsoleState Found = {0x1F7, 0x7, 0x4F, 25, TRUE};

// A line of five pieces, each paused: an event at 5 ms comes in the middle of the intro.
const char PacedScript[] = "1000\r\n1\r\none two three four five\r\n";

void NoKeyFromUnixSide() {
  sim::RedirectStdInputUnnamed(FILE_TYPE_CHAR);
}
void KeyAfterWaitFromNul() {
  sim::RedirectStdInput(true);
  sim::At(2000, [] { sim::PushKey('x', 0x2D); });
}
void KeyAfterWait() {
  sim::At(2000, [] { sim::PushKey('x', 0x2D); });
}
void OutputRedirected() {
  sim::RedirectStdOutput(true);
  KeyAfterWait();
}
void HiddenCursorOfSizeZero() {
  sim::SetCursorInfo(0, FALSE);
  KeyAfterWait();
}
// Not known, it cannot be put back: it stays as start-up made it, visible.
void CursorUnreadable() {
  sim::InjectFault({.call = "GetConsoleCursorInfo", .nth = 1, .fromThenOn = true});
  KeyAfterWait();
}
void BreakInTheIntro() {
  sim::At(5, [] { sim::DeliverCtrlEvent(CTRL_BREAK_EVENT); });
}
void BreakInTheKeyWait() {
  sim::At(1000, [] { sim::DeliverCtrlEvent(CTRL_BREAK_EVENT); });
}
void CloseInTheIntro() {
  sim::At(5, [] { sim::DeliverCtrlEvent(CTRL_CLOSE_EVENT); });
}
void CloseInTheKeyWait() {
  sim::At(1000, [] { sim::DeliverCtrlEvent(CTRL_CLOSE_EVENT); });
}
// Another handler of the process, added later, keeps the break: the run goes on to its key.
BOOL WINAPI KeepsTheBreak(DWORD) {
  return TRUE;
}
void BreakKeptByAnotherHandler() {
  sim::At(5, [] {
    SetConsoleCtrlHandler(KeepsTheBreak, TRUE);
    sim::DeliverCtrlEvent(CTRL_BREAK_EVENT);
  });
  KeyAfterWait();
}
void OneSecondDevice() {
  sim::OnMci([](const std::string& command, HWND callback, std::string& answer) -> MCIERROR {
    if (command.rfind("status ", 0) == 0)
      answer = command.find(" mode") != std::string::npos ? "stopped" : "1000";
    if (command.rfind("play ", 0) == 0 && callback)
      sim::At(sim::NowMs() + 1000,
              [callback] { sim::PostToProgram(callback, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1); });
    return 0;
  });
}

struct Ending {
  const char* what;
  int32_t (*mainFlow)();
  const char* tail;
  const char* script;           // null: no match.tmp
  std::vector<QueuedKey> keys;  // typed before the start
  void (*arrange)();
  unsigned exitCode;
  const char* row;  // match.tmp after the run; null: the script as it was (none: "")
  sim::ConsoleState after = Found;
};

const Ending Endings[] = {
    {"launcher, the closing key", LauncherMain, "ding.wav", OneLineScript, {}, KeyAfterWait, 0, " 2 \r\n"},
    {"launcher, s", LauncherMain, "movie.avi", PacedScript, {SkipKey}, nullptr, 0, " 2 \r\n"},
    {"hushbox, the closing key", MciPlayerMain, "song.mid", OneLineScript, {}, KeyAfterWait, 0, " 2 \r\n"},
    {"hushbox, s", MciPlayerMain, "ding.wav", PacedScript, {SkipKey}, nullptr, 0, " 2 \r\n"},
    {"launcher, no key can come",
     LauncherMain,
     "ding.wav",
     OneLineScript,
     {},
     NoKeyFromUnixSide,
     0,
     " 2 \r\n"},
    {"hushbox, standard input from NUL",
     MciPlayerMain,
     "ding.wav",
     OneLineScript,
     {},
     KeyAfterWaitFromNul,
     0,
     " 2 \r\n"},
    {"launcher, standard output redirected",
     LauncherMain,
     "ding.wav",
     OneLineScript,
     {},
     OutputRedirected,
     0,
     " 2 \r\n"},
    {"hushbox, no script", MciPlayerMain, "ding.wav", nullptr, {}, KeyAfterWait, 0, nullptr},
    // A size of 0 the console takes back from no one: hidden again, at the size the run gave it.
    {"launcher, a hidden cursor of size 0",
     LauncherMain,
     "ding.wav",
     OneLineScript,
     {},
     HiddenCursorOfSizeZero,
     0,
     " 2 \r\n",
     {0x1F7, 0x7, 0x4F, 10, FALSE}},
    {"launcher, a cursor that cannot be read",
     LauncherMain,
     "ding.wav",
     OneLineScript,
     {},
     CursorUnreadable,
     0,
     " 2 \r\n",
     {0x1F7, 0x7, 0x4F, 10, TRUE}},
    {"launcher, Ctrl+Break in the intro",
     LauncherMain,
     "ding.wav",
     PacedScript,
     {},
     BreakInTheIntro,
     sim::ControlExitCode,
     nullptr},
    {"hushbox, Ctrl+Break in the closing key wait",
     MciPlayerMain,
     "ding.wav",
     OneLineScript,
     {},
     BreakInTheKeyWait,
     sim::ControlExitCode,
     " 2 \r\n"},
    {"hushbox, the console closed in the intro",
     MciPlayerMain,
     "song.mid",
     PacedScript,
     {},
     CloseInTheIntro,
     sim::ControlExitCode,
     nullptr},
    {"launcher, the console closed in the closing key wait",
     LauncherMain,
     "movie.avi",
     OneLineScript,
     {},
     CloseInTheKeyWait,
     sim::ControlExitCode,
     " 2 \r\n"},
    {"launcher, a Ctrl+Break that another handler keeps",
     LauncherMain,
     "ding.wav",
     PacedScript,
     {},
     BreakKeptByAnotherHandler,
     0,
     " 2 \r\n"},
    {"mplayer, played to its end",
     MediaPlayerMain,
     "/play /close song.mid",
     OneLineScript,
     {},
     OneSecondDevice,
     0,
     nullptr},
    {"mplayer, a file it cannot open",
     MediaPlayerMain,
     "/play /close song.mid",
     OneLineScript,
     {},
     [] { sim::SetMciResult(263); },
     1,
     nullptr},
};

const Ending& EndingNamed(const std::string& what) {
  for (const Ending& e : Endings)
    if (e.what == what) return e;
  throw std::invalid_argument("no ending " + what);
}

// Runs one ending from the console as Found, with a fault when one is given; gives the exit code.
unsigned RunEnding(const Ending& e, const sim::Fault* fault = nullptr) {
  NewCase();
  sim::SetConsoleState(Found);
  sim::SetCommandLine(std::string("program.exe ") + e.tail);
  if (e.script) sim::WriteFileBytes("match.tmp", e.script);
  if (e.arrange) e.arrange();
  for (const QueuedKey& key : e.keys) sim::PushKey(key.ch, key.scan);
  DelayFactor = 0.0f;
  if (fault) sim::InjectFault(*fault);
  try {
    StartUp(e.mainFlow == MediaPlayerMain ? MediaPlayerConsoleUse : ReadsKeys);
    EndProcess(e.mainFlow());
  } catch (const sim::ProcessExit& exit) {
    return exit.code;
  } catch (const sim::Hang& hang) {
    ADD_FAILURE() << e.what << ": hangs in " << hang.where;
    return 0xDEAD;
  }
}

std::string RowLeft(const Ending& e) {
  return e.row ? e.row : e.script ? e.script : "";
}

TEST_F(RestoreTest, EveryWayARunEndsLeavesTheConsoleAsItWasFound) {
  for (const Ending& e : Endings) {
    EXPECT_EQ(RunEnding(e), e.exitCode) << e.what;
    EXPECT_EQ(sim::ReadFileBytes("match.tmp"), RowLeft(e)) << e.what;
    EXPECT_EQ(sim::StateOfConsole().Text(), e.after.Text()) << e.what;
    // The intro's cells keep the colours they were printed in.
    if (e.row) {
      EXPECT_EQ(sim::CellAt(0, 0).attr, 0x1E) << e.what;
    }
    if (e.mainFlow == MediaPlayerMain) {
      EXPECT_EQ(sim::CountCalls("SetConsoleMode"), 0) << e.what;
    }
  }
}

TEST_F(RestoreTest, AHandlerIsInPlaceBeforeAnyModeChangesAndOnlyThen) {
  RunEnding(EndingNamed("launcher, the closing key"));
  const auto calls = sim::Calls();
  size_t handler = calls.size(), firstSet = calls.size();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name == "SetConsoleCtrlHandler" && handler == calls.size()) handler = i;
    bool sets = calls[i].name == "SetConsoleMode" || calls[i].name == "SetConsoleTextAttribute";
    if (sets && firstSet == calls.size()) firstSet = i;
  }
  ASSERT_LT(handler, calls.size());
  EXPECT_EQ(calls[handler].args, "routine|1");
  EXPECT_LT(handler, firstSet);
  for (const Ending& e : Endings)
    if (e.mainFlow == MediaPlayerMain) {
      RunEnding(e);
      EXPECT_EQ(sim::CtrlHandlers(), 0u) << e.what << ": the companion changes nothing to put back";
    }
}

// The part of the console each restoring call puts back, and the value the run leaves there
// when that call fails.
struct Restoring {
  const char* call;
  const char* handle;
  void (*left)(sim::ConsoleState&);
};
const Restoring Restorings[] = {
    {"SetConsoleTextAttribute", "<stdout>", [](sim::ConsoleState& s) { s.attribute = 0x1E; }},
    {"SetConsoleCursorInfo", "<stdout>",
     [](sim::ConsoleState& s) {
       s.cursorSize = 10;
       s.cursorVisible = TRUE;
     }},
    {"SetConsoleMode", "<stdout>", [](sim::ConsoleState& s) { s.outputMode = 3; }},
    {"SetConsoleMode", "<stdin>", [](sim::ConsoleState& s) { s.inputMode = 0; }},
};

TEST_F(RestoreTest, ARestoreThatFailsChangesNothingElse) {
  // The closing key, s, the break, and a cursor that start-up changed.
  const Ending& cursorChanged = EndingNamed("launcher, a hidden cursor of size 0");
  for (const Ending* e : {&EndingNamed("hushbox, the closing key"), &EndingNamed("hushbox, s"),
                          &EndingNamed("hushbox, Ctrl+Break in the closing key wait"), &cursorChanged}) {
    const unsigned cleanExit = RunEnding(*e);
    const uint64_t cleanEndMs = sim::NowMs();
    const auto cleanCalls = sim::Calls();
    for (const Restoring& r : Restorings) {
      // The last call of the name on the handle is the restore.
      long nth = 0, last = 0;
      for (const sim::Call& call : cleanCalls)
        if (call.name == r.call) {
          ++nth;
          if (call.args.rfind(r.handle, 0) == 0) last = nth;
        }
      const std::string what = std::string(e->what) + ", " + r.call + " on " + r.handle + " failing";
      if (r.call == std::string("SetConsoleCursorInfo") && e != &cursorChanged) {
        EXPECT_EQ(last, 0) << e->what << ": a cursor left alone is not set back";
        continue;
      }
      ASSERT_GT(last, 0) << what;
      const sim::Fault fault{.call = r.call, .nth = last};
      EXPECT_EQ(RunEnding(*e, &fault), cleanExit) << what;
      ASSERT_EQ(sim::FailedCalls().size(), 1u) << what;
      EXPECT_EQ(sim::ReadFileBytes("match.tmp"), RowLeft(*e)) << what;
      EXPECT_EQ(sim::NowMs(), cleanEndMs) << what << ": nothing waits";
      sim::ConsoleState expected = e->after;
      r.left(expected);
      EXPECT_EQ(sim::StateOfConsole().Text(), expected.Text()) << what;
    }
  }
}

// introkit show takes the console only for the intro: its own lines come after it as before.
TEST_F(RestoreTest, IntrokitShowLeavesTheConsoleAsItWasFound) {
  struct Case {
    const char* what;
    const char* script;  // null: none
    void (*arrange)();
    unsigned exitCode;  // of the process when an event ends it; else the command's result
  } cases[] = {
      {"the closing key", OneLineScript, KeyAfterWait, KitDone},
      {"s", PacedScript, [] { sim::PushKey('s', 0x1F); }, KitDone},
      {"a script it cannot open", nullptr, nullptr, KitRefused},
      {"Ctrl+Break in the intro", PacedScript, BreakInTheIntro, sim::ControlExitCode},
      {"the console closed in the closing key wait", OneLineScript, CloseInTheKeyWait, sim::ControlExitCode},
  };
  for (const Case& c : cases) {
    NewCase();
    std::remove("preview.tmp");
    sim::SetConsoleState(Found);
    if (c.script) sim::WriteFileBytes("preview.tmp", c.script);
    if (c.arrange) c.arrange();
    DelayFactor = 0.0f;
    Text out, message;
    const char* show[] = {"introkit", "show", "preview.tmp"};
    unsigned ended;
    try {
      ended = unsigned(RunKit(3, show, out, message));
    } catch (const sim::ProcessExit& exit) {
      ended = exit.code;
    } catch (const sim::Hang& hang) {
      ADD_FAILURE() << c.what << ": hangs in " << hang.where;
      continue;
    }
    EXPECT_EQ(ended, c.exitCode) << c.what;
    EXPECT_EQ(sim::StateOfConsole().Text(), Found.Text()) << c.what;
    if (c.script) {
      EXPECT_EQ(sim::CellAt(0, 0).attr, 0x1E) << c.what;
    }
  }
}

}  // namespace
