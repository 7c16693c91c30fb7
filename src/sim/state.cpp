// The world as a whole: the call log, the virtual clock with its scheduled actions, and Reset.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/world.h"

namespace sim {
namespace detail {

namespace {
constexpr size_t kLogCap = 2000000;
constexpr double kNsPerMs = 1e6;
constexpr int64_t kMsPerDay = 86400000;
constexpr uint64_t kDefaultLimitMs = 600000;

// Runs, in time order, every action due at or before ns, each at its own time.
void RunDue(double ns) {
  World& w = W();
  for (;;) {
    auto due = w.scheduled.end();
    for (auto it = w.scheduled.begin(); it != w.scheduled.end(); ++it) {
      if (it->ns > ns) continue;
      if (due == w.scheduled.end() || it->ns < due->ns || (it->ns == due->ns && it->seq < due->seq)) due = it;
    }
    if (due == w.scheduled.end()) return;
    std::function<void()> action = std::move(due->action);
    w.nowNs = std::max(w.nowNs, due->ns);
    w.scheduled.erase(due);
    action();
  }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = int(doy - (153 * mp + 2) / 5 + 1);
  *month = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yoe + era * 400 + (*month <= 2));
}

// The local clock starts on Monday 2001-01-01, a day whose number since 1970 is known.
constexpr int64_t kFirstDay = 11323;

int64_t LocalMs() {
  World& w = W();
  return w.localAtZeroMs + int64_t(std::floor(w.nowNs / kNsPerMs));
}

int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
}  // namespace

World& W() {
  static World world;
  return world;
}

void Log(const char* name, std::string args) {
  World& w = W();
  ++w.counts[std::string_view(name)];
  if (w.calls.size() < kLogCap) w.calls.push_back(Call{name, std::move(args), NowMs()});
}

void SetError(DWORD error) {
  W().lastError = error;
}

// By hand: every file call logs two of these, and snprintf dominated the cost.
std::string Hex(uint64_t value) {
  char text[16];
  char* end = text + sizeof text;
  char* p = end;
  do {
    *--p = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  return std::string(p, end);
}

void Advance(double ns, const char* where) {
  World& w = W();
  const double target = w.nowNs + std::max(ns, 0.0);
  if (target > w.limitNs) {
    RunDue(w.limitNs);
    w.nowNs = std::max(w.nowNs, w.limitNs);
    throw Hang{std::string(where) + " goes past the time limit"};
  }
  RunDue(target);
  w.nowNs = std::max(w.nowNs, target);
}

bool AdvanceToNextAction(const char* where) {
  World& w = W();
  if (w.scheduled.empty()) return false;
  double next = w.scheduled.front().ns;
  for (const Scheduled& s : w.scheduled) next = std::min(next, s.ns);
  Advance(next - w.nowNs, where);
  return true;
}

}  // namespace detail

using detail::W;

void Reset() {
  detail::World& w = W();
  std::vector<Call>().swap(w.calls);  // a long log gives its memory back
  w.counts.clear();
  w.failed.clear();
  ClearFaults();
  w.lastError = 0;
  w.nowNs = 0;
  w.limitNs = double(detail::kDefaultLimitMs) * detail::kNsPerMs;
  w.busyNs = 1000;
  w.localAtZeroMs = detail::kFirstDay * detail::kMsPerDay + 12 * 3600000LL;
  w.scheduled.clear();
  w.nextSeq = 0;
  w.busyLoops.clear();
  w.sleeps.clear();
  detail::ResetCodePages();
  detail::ResetProcess();
  detail::ResetFiles();  // closes every handle first; the console then adds its own
  detail::ResetConsole();
  detail::ResetWindows();
}

const std::vector<Call>& Calls() {
  return W().calls;
}

int CountCalls(const std::string& name) {
  auto it = W().counts.find(std::string_view(name));
  return it == W().counts.end() ? 0 : it->second;
}

void ClearCalls() {
  std::vector<Call>().swap(W().calls);
  W().counts.clear();
  W().failed.clear();
}

uint64_t NowMs() {
  return uint64_t(std::floor(W().nowNs / detail::kNsPerMs));
}

void SetLocalTime(int hour, int minute, int second, int milliseconds) {
  detail::World& w = W();
  const int64_t local = detail::LocalMs();
  const int64_t day = detail::FloorDiv(local, detail::kMsPerDay);
  int64_t ofDay = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + milliseconds;
  ofDay = ((ofDay % detail::kMsPerDay) + detail::kMsPerDay) % detail::kMsPerDay;
  w.localAtZeroMs += day * detail::kMsPerDay + ofDay - local;
}

void At(uint64_t timeMs, std::function<void()> action) {
  detail::World& w = W();
  w.scheduled.push_back(detail::Scheduled{double(timeMs) * detail::kNsPerMs, w.nextSeq++, std::move(action)});
}

void SetTimeLimitMs(uint64_t ms) {
  W().limitNs = double(ms) * detail::kNsPerMs;
}
void SetBusyIterationNs(double ns) {
  W().busyNs = ns;
}
std::vector<int32_t> BusyLoops() {
  return W().busyLoops;
}
std::vector<uint32_t> Sleeps() {
  return W().sleeps;
}
DWORD LastError() {
  return W().lastError;
}

}  // namespace sim

// ---- Win32: time.

void GetLocalTime(LPSYSTEMTIME time) {
  sim::detail::Log("GetLocalTime", "");
  const int64_t local = sim::detail::LocalMs();
  const int64_t day = sim::detail::FloorDiv(local, sim::detail::kMsPerDay);
  const int64_t ofDay = local - day * sim::detail::kMsPerDay;
  int year, month, mday;
  sim::detail::CivilFromDays(day, &year, &month, &mday);
  time->wYear = WORD(year);
  time->wMonth = WORD(month);
  time->wDayOfWeek = WORD(((day + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  time->wDay = WORD(mday);
  time->wHour = WORD(ofDay / 3600000);
  time->wMinute = WORD(ofDay / 60000 % 60);
  time->wSecond = WORD(ofDay / 1000 % 60);
  time->wMilliseconds = WORD(ofDay % 1000);
}

void Sleep(DWORD milliseconds) {
  sim::detail::Log("Sleep", std::to_string(milliseconds));
  sim::detail::W().sleeps.push_back(milliseconds);
  sim::detail::Advance(double(milliseconds) * sim::detail::kNsPerMs, "Sleep");
}

void SimNoteBusyLoop(int32_t count) {
  sim::detail::Log("SimNoteBusyLoop", std::to_string(count));
  sim::detail::W().busyLoops.push_back(count);
  sim::detail::Advance(double(std::max<int32_t>(count, 0)) * sim::detail::W().busyNs, "a busy loop");
}

DWORD GetLastError() {
  sim::detail::Log("GetLastError", "");
  return sim::detail::W().lastError;
}
