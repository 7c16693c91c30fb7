// Running whole programs on the simulated layer, for the launcher and hushbox tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "services/services.h"
#include "sim/sim.h"

// The next case of a table in the same test folder: a fresh world, and neither
// intro script nor settings file left from the case before.
inline void NewCase() {
  sim::Reset();
  std::remove("match.tmp");
  std::remove("../orv.cnf");
}

// An intro script of one line, "intro", shown at once.
constexpr const char OneLineScript[] = "0\r\n0\r\nintro\r\n";

struct QueuedKey {
  char ch;
  WORD scan;
};
// Queued before the start, it skips the intro and its closing key wait.
constexpr QueuedKey SkipKey = {'s', 0x1F};

// Runs a program's main flow as its entry does, with script as "match.tmp" and
// keys pressed before the start, and gives the process's exit code.
inline unsigned RunProgram(int32_t (*mainFlow)(), const std::string& tail, const std::string& script,
                           std::initializer_list<QueuedKey> keys, ConsoleUse use = ReadsKeys) {
  sim::SetCommandLine("program.exe " + tail);
  sim::WriteFileBytes("match.tmp", script);
  for (const QueuedKey& key : keys) sim::PushKey(key.ch, key.scan);
  try {
    StartUp(use);
    EndProcess(mainFlow());
  } catch (const sim::ProcessExit& exit) {
    return exit.code;
  }
}

// The wave branch: the tail itself played with SND_ASYNC alone, and the stop
// with the null name at the end.
inline void ExpectWavePlayedAndStopped(const std::string& tail) {
  const auto sounds = sim::Sounds();
  ASSERT_EQ(sounds.size(), 2u) << tail;
  EXPECT_FALSE(sounds[0].null) << tail;
  EXPECT_EQ(sounds[0].name, tail);
  EXPECT_EQ(sounds[0].flags, SND_ASYNC) << tail;
  EXPECT_TRUE(sounds[1].null) << tail;
  EXPECT_EQ(sounds[1].flags, SND_ASYNC) << tail;
}

// The program's own console window ahead of the player's in the enumeration, where bringing it
// to the front puts it: the console's title, the windows in enumeration order, the one that
// GetConsoleWindow gives (-1: none) and the player's.
struct OwnConsoleCase {
  const char* what;
  const char* consoleTitle;
  const char* marker;
  std::vector<std::string> windows;
  int consoleWindow;
  int player;
};

inline const std::vector<OwnConsoleCase>& OwnConsoleCases() {
  static const std::vector<OwnConsoleCase> cases = {
      {"cmd's title while the command runs",
       "C:\\WINDOWS\\system32\\cmd.exe - launcher.exe  C:\\Program Files\\Winamp\\demo.mp3",
       "Winamp",
       {"C:\\WINDOWS\\system32\\cmd.exe - launcher.exe  C:\\Program Files\\Winamp\\demo.mp3",
        "1. demo - Winamp"},
       0,
       1},
      {"a shortcut named after the player",
       "RealPlayer: evening",
       "RealPlayer:",
       {"RealPlayer: evening", "RealPlayer: clip"},
       0,
       1},
      {"the playing marker",
       "Song (playing) - launcher",
       "(playing)",
       {"Song (playing) - launcher", "Song - Winamp (playing)"},
       0,
       1},
      {"a file-name marker",
       "cmd - launcher.exe holiday.mpeg",
       "Holiday.mpeg",
       {"cmd - launcher.exe holiday.mpeg", "holiday.mpeg - Media Player"},
       0,
       1},
      {"the console window by its handle, titled otherwise",
       "",
       "Winamp",
       {"Winamp tools - launcher", "1. demo - Winamp"},
       0,
       1},
      {"a terminal that hosts the console under a window of its own",
       "Winamp tools",
       "Winamp",
       {"Winamp tools", "1. demo - Winamp", "Winamp tools - stand-in"},
       2,
       1},
  };
  return cases;
}

// A fresh world set up for one case; gives the windows' handles in order.
inline std::vector<HWND> SetUpOwnConsole(const OwnConsoleCase& c) {
  NewCase();
  sim::SetTitle(c.consoleTitle);
  std::vector<HWND> windows;
  for (const std::string& title : c.windows) windows.push_back(sim::AddWindow(title));
  if (c.consoleWindow >= 0) sim::SetConsoleWindow(windows[c.consoleWindow]);
  return windows;
}
