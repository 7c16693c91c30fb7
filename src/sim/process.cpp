// The process: command line, exit, heap, performance counter, started programs, sound and MCI.
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "sim/world.h"

namespace {

// The heap touches no world: program-wide texts may be built and released
// outside a test's lifetime.
HANDLE const kProcessHeap = (HANDLE)(uintptr_t)0x5000;

// Each block carries its size in front, so a grown block can zero exactly its new bytes.
constexpr size_t kHeader = 16;

size_t& SizeOf(void* block) {
  return *static_cast<size_t*>(block);
}

}  // namespace

namespace sim {
namespace detail {

void ResetProcess() {
  World& w = W();
  SetCommandLine("launcher.exe");
  w.execs.clear();
  w.onWinExec = nullptr;
  w.sounds.clear();
  w.mciCommands.clear();
  w.mciResult = 0;
}

}  // namespace detail

using detail::W;

void SetCommandLine(const std::string& line) {
  std::vector<char>& text = W().commandLine;
  text.assign(line.begin(), line.end());
  text.push_back('\0');
}

std::vector<Exec> Execs() {
  return W().execs;
}
void OnWinExec(std::function<void(const Exec&)> hook) {
  W().onWinExec = std::move(hook);
}
std::vector<Sound> Sounds() {
  return W().sounds;
}
std::vector<std::string> MciCommands() {
  return W().mciCommands;
}
void SetMciResult(MCIERROR result) {
  W().mciResult = result;
}

}  // namespace sim

// ---- Win32: process.

LPSTR GetCommandLineA() {
  sim::detail::Log("GetCommandLineA", "");
  return sim::detail::W().commandLine.data();
}

void ExitProcess(UINT exitCode) {
  sim::detail::Log("ExitProcess", std::to_string(exitCode));
  throw sim::ProcessExit{exitCode};
}

UINT WinExec(LPCSTR cmdLine, UINT cmdShow) {
  sim::Exec exec{cmdLine ? cmdLine : "", cmdShow};
  if (sim::detail::CallFails("WinExec", exec.commandLine + "|" + std::to_string(cmdShow)))
    return sim::detail::W().lastError < 32 ? UINT(sim::detail::W().lastError) : 0;
  sim::detail::W().execs.push_back(exec);
  if (sim::detail::W().onWinExec) sim::detail::W().onWinExec(exec);
  return 33;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  sim::detail::Log("QueryPerformanceFrequency", "");
  frequency->QuadPart = 1000000000;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  sim::detail::Log("QueryPerformanceCounter", "");
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  count->QuadPart = LONGLONG(now.tv_sec) * 1000000000 + now.tv_nsec;
  return TRUE;
}

// ---- Win32: heap (not logged: too many calls).

HANDLE GetProcessHeap() {
  return sim::detail::FaultFires("GetProcessHeap") ? nullptr : kProcessHeap;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (sim::detail::FaultFires("HeapAlloc") || heap != kProcessHeap || bytes > SIZE_MAX - kHeader)
    return nullptr;
  void* block = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, kHeader + bytes) : std::malloc(kHeader + bytes);
  if (!block) return nullptr;
  SizeOf(block) = bytes;
  return static_cast<char*>(block) + kHeader;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID mem, SIZE_T bytes) {
  if (sim::detail::FaultFires("HeapReAlloc") || heap != kProcessHeap || !mem || bytes > SIZE_MAX - kHeader)
    return nullptr;
  void* old = static_cast<char*>(mem) - kHeader;
  const size_t oldSize = SizeOf(old);
  void* block = std::realloc(old, kHeader + bytes);
  if (!block) return nullptr;  // the old block stays as it was
  if ((flags & HEAP_ZERO_MEMORY) && bytes > oldSize)
    std::memset(static_cast<char*>(block) + kHeader + oldSize, 0, bytes - oldSize);
  SizeOf(block) = bytes;
  return static_cast<char*>(block) + kHeader;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID mem) {
  if (heap != kProcessHeap) return FALSE;
  if (mem) std::free(static_cast<char*>(mem) - kHeader);
  return TRUE;
}

// ---- Win32: multimedia.

BOOL sndPlaySoundA(LPCSTR sound, UINT flags) {
  if (sim::detail::CallFails("sndPlaySoundA",
                             std::string(sound ? sound : "(null)") + "|" + sim::detail::Hex(flags)))
    return FALSE;
  sim::detail::W().sounds.push_back(sim::Sound{sound == nullptr, sound ? sound : "", flags});
  return TRUE;
}

MCIERROR mciSendStringA(LPCSTR command, LPSTR returnString, UINT returnLength, HWND callback) {
  std::string text = command ? command : "";
  if (sim::detail::CallFails("mciSendStringA",
                             text + "|" + (returnString ? "buffer" : "(null)") + "|" +
                                 std::to_string(returnLength) + "|" +
                                 (callback ? sim::detail::Hex(uintptr_t(callback)) : "(null)")))
    return sim::detail::W().lastError;
  sim::detail::W().mciCommands.push_back(text);
  if (returnString && returnLength > 0) returnString[0] = '\0';
  return sim::detail::W().mciResult;
}
