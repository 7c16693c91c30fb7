// The program's own windows, its message queue and its timers.
#include <algorithm>

#include "sim/world.h"

namespace sim {
namespace detail {

namespace {

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG posted{};
  posted.hwnd = window;
  posted.message = message;
  posted.wParam = wParam;
  posted.lParam = lParam;
  posted.time = DWORD(NowMs());
  W().posted.push_back(posted);
}

// Posts WM_TIMER every elapse ms for as long as this generation of the timer runs.
void ArmTimer(HWND window, UINT_PTR id, UINT elapse, uint64_t generation) {
  At(NowMs() + elapse, [=] {
    auto it = W().timers.find({window, id});
    if (it == W().timers.end() || it->second != generation) return;
    Post(window, WM_TIMER, id, 0);
    ArmTimer(window, id, elapse, generation);
  });
}

}  // namespace

void ResetMessages() {
  World& w = W();
  w.ownWindows.clear();
  w.posted.clear();
  w.timers.clear();
}

}  // namespace detail

using detail::W;

void PostToProgram(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  detail::Post(window, message, wParam, lParam);
}

std::vector<HWND> OwnWindows() {
  return W().ownWindows;
}

}  // namespace sim

// ---- Win32: the program's own windows and messages.

using sim::detail::CallFails;
using sim::detail::Hex;
using sim::detail::Log;

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD, int, int, int, int, HWND parent,
                     HMENU, HINSTANCE, LPVOID) {
  if (CallFails("CreateWindowExA", std::string(className ? className : "(null)") + "|" +
                                       (windowName ? windowName : "(null)") + "|" + Hex(uintptr_t(parent))))
    return nullptr;
  sim::detail::World& w = sim::detail::W();
  HWND window = (HWND)w.nextWindow;
  w.nextWindow += 0x10;
  w.ownWindows.push_back(window);
  return window;
}

BOOL DestroyWindow(HWND window) {
  if (CallFails("DestroyWindow", Hex(uintptr_t(window)))) return FALSE;
  std::vector<HWND>& own = sim::detail::W().ownWindows;
  auto it = std::find(own.begin(), own.end(), window);
  if (it == own.end()) {
    sim::detail::SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  own.erase(it);
  return TRUE;
}

BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  if (CallFails("GetMessageA",
                Hex(uintptr_t(window)) + "|" + std::to_string(filterMin) + "|" + std::to_string(filterMax)))
    return -1;
  sim::detail::World& w = sim::detail::W();
  while (w.posted.empty())
    if (!sim::detail::AdvanceToNextAction("GetMessageA")) throw sim::Hang{"GetMessageA with nothing to come"};
  *message = w.posted.front();
  w.posted.pop_front();
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* message) {
  Log("DispatchMessageA", Hex(uintptr_t(message->hwnd)) + "|" + Hex(message->message));
  return 0;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC) {
  if (CallFails("SetTimer", Hex(uintptr_t(window)) + "|" + std::to_string(id) + "|" + std::to_string(elapse)))
    return 0;
  sim::detail::World& w = sim::detail::W();
  // A thread timer takes an id of its own, unless the id names a running one: that one is replaced.
  if (!window && !(id && w.timers.count({nullptr, id}))) id = w.nextTimer++;
  const uint64_t generation = ++w.timerGeneration;
  w.timers[{window, id}] = generation;
  sim::detail::ArmTimer(window, id, elapse, generation);
  return window ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  if (CallFails("KillTimer", Hex(uintptr_t(window)) + "|" + std::to_string(id))) return FALSE;
  return sim::detail::W().timers.erase({window, id}) ? TRUE : FALSE;
}

BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
  if (CallFails("PeekMessageA", Hex(uintptr_t(window)) + "|" + std::to_string(filterMin) + "|" +
                                    std::to_string(filterMax) + "|" + Hex(remove)))
    return FALSE;
  std::deque<MSG>& posted = sim::detail::W().posted;
  if (posted.empty()) return FALSE;
  *message = posted.front();
  if (remove & PM_REMOVE) posted.pop_front();
  return TRUE;
}
