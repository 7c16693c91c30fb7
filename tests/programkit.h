// Running whole programs on the simulated layer, for the launcher and hushbox tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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

// An intro script of one line with "s" already in the keyboard queue, so the
// intro ends without its closing key wait.
inline void ScriptThatSkips() {
  sim::WriteFileBytes("match.tmp", "0\r\n0\r\nintro\r\n");
  sim::PushKey('s', 0x1F);
}

// Runs a program's main flow as its entry does and gives the process's exit code.
inline unsigned RunProgram(int32_t (*mainFlow)(), const std::string& tail) {
  sim::SetCommandLine("program.exe " + tail);
  ScriptThatSkips();
  try {
    StartUp();
    EndProcess(mainFlow());
  } catch (const sim::ProcessExit& exit) {
    return exit.code;
  }
}

inline std::string Str(const Text& text) {
  return std::string(text.Bytes(), text.Size());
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
