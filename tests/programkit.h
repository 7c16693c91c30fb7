// Running whole programs on the simulated layer, for the launcher and hushbox tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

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
                           std::initializer_list<QueuedKey> keys) {
  sim::SetCommandLine("program.exe " + tail);
  sim::WriteFileBytes("match.tmp", script);
  for (const QueuedKey& key : keys) sim::PushKey(key.ch, key.scan);
  try {
    StartUp();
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
