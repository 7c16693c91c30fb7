// introkit plan: what a run of launcher or hushbox would do, asked of their own code.
#include <gtest/gtest.h>

#include <string>

#include "introkit/kit.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

struct Planned {
  int32_t code;
  std::string out, message;
};

// introkit started as cmd starts it for "introkit.exe plan PROGRAM REST".
Planned Plan(const std::string& program, const std::string& rest) {
  sim::SetCommandLine("introkit.exe plan " + program + " " + rest);
  const char* arguments[] = {"introkit.exe", "plan", program.c_str()};
  Text out, message;
  int32_t code = RunKit(3, arguments, out, message);
  return {code, S(out), S(message)};
}

class PlanTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim::SetBusyIterationNs(1);
  }
};

TEST_F(PlanTest, Smoke) {
  sim::SetModuleName("C:\\orv\\introkit.exe");
  sim::WriteFileBytes("C:/orv/mplayer.exe", "MZ");
  sim::WriteFileBytes("song.mp3", "x");
  sim::WriteFileBytes("match.tmp", "1\r\n1\r\nhello world\r\n");
  sim::WriteFileBytes("../orv.cnf", "x=1\r\nWinAmpPath=C:\\Program Files\\Winamp\\winamp.exe\r\n");
  sim::WriteFileBytes("C:/Program Files/Winamp/winamp.exe", "MZ");
  for (auto [p, t] : {std::pair{"launcher", "song.mp3"},
                      {"launcher", "clip.avi"},
                      {"hushbox", "a!b.mid "},
                      {"launcher", "x.wav"}}) {
    Planned r = Plan(p, t);
    std::printf("---- %d\n%s%s", r.code, r.out.c_str(), r.message.c_str());
  }
}

}  // namespace
