// The fixture of every unit test and a few helpers over the simulated layer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "services/text.h"
#include "sim/sim.h"

// A text of exactly these bytes, and the bytes of a text.
inline Text T(const std::string& bytes) {
  return Text(bytes.data(), bytes.size());
}
inline std::string S(const Text& text) {
  return std::string(text.Bytes(), text.Size());
}

// Each test runs in a fresh folder /tmp/orv-test-XXXXXX/work against a fresh simulated world,
// so a name such as "..\orv.cnf" lands in the test's own parent folder.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orv-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directory(root_ / "work");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(root_ / "work");
    sim::Reset();
  }

  void TearDown() override {
    sim::Reset();  // closes what the test left open
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The folder that holds "work".
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path previous_;
};

// The lines of a text, each without its CR LF.
inline std::vector<std::string> LinesOf(const Text& text) {
  std::vector<std::string> lines;
  std::string all = S(text);
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find("\r\n", start);
    if (end == std::string::npos) end = all.size();
    lines.push_back(all.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Every row of the screen buffer, trailing blanks removed.
inline std::vector<std::string> ScreenRows() {
  std::vector<std::string> rows;
  for (int y = 0;; ++y) {
    try {
      rows.push_back(sim::RowText(y));
    } catch (const std::out_of_range&) {
      return rows;
    }
  }
}

// The argument texts of the calls of one name, in order.
inline std::vector<std::string> ArgsOf(const std::string& name) {
  std::vector<std::string> args;
  for (const sim::Call& call : sim::Calls())
    if (call.name == name) args.push_back(call.args);
  return args;
}

// A window handle as the call log writes it.
inline std::string HexOf(HWND window) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", (unsigned long long)(uintptr_t)window);
  return text;
}

// Runs body, which must end the process; gives the exit code, or -1 (a failure) when it returns.
inline long ExitCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const sim::ProcessExit& exit) {
    return long(exit.code);
  }
  ADD_FAILURE() << "the process did not end";
  return -1;
}
