// Top-level windows of other programs: enumeration, titles, messages, the foreground.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "sim/world.h"

namespace sim {
namespace detail {

namespace {

Window* FindWindow(HWND hwnd) {
  for (Window& window : W().windows)
    if (window.hwnd == hwnd) return &window;
  return nullptr;
}

Window& Existing(HWND hwnd, const char* who) {
  Window* window = FindWindow(hwnd);
  if (!window) throw std::invalid_argument(std::string(who) + ": no such window");
  return *window;
}

void Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool timed, UINT flags, UINT timeout) {
  W().messages.push_back(Message{hwnd, message, wParam, lParam, NowMs(), timed, flags, timeout});
}

std::string MessageText(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Hex(uintptr_t(hwnd)) + "|" + Hex(message) + "|" + std::to_string(wParam) + "|" +
         std::to_string(lParam);
}

// Delivers a message to a window that answers; a close request closes it when it agrees to.
void Deliver(HWND hwnd, UINT message) {
  Window* window = FindWindow(hwnd);
  if (window && message == WM_CLOSE && window->closes) RemoveWindow(hwnd);
}

bool Joined(DWORD one, DWORD other) {
  for (const auto& [a, b] : W().attached)
    if ((a == one && b == other) || (a == other && b == one)) return true;
  return false;
}

bool KnownThread(DWORD thread) {
  if (thread == ProgramThreadId) return true;
  for (const Window& window : W().windows)
    if (window.thread == thread) return true;
  return false;
}

// Whether the program may move the foreground now (see sim.h).
bool MaySetForeground() {
  World& w = W();
  if (w.frontLocked) return false;
  const Window* front = FindWindow(w.front);
  if (!front) return true;
  if (w.front == w.consoleWindow || front->process == ProgramProcessId) return true;
  // A terminal hands the console's right on while the console's tab is the focused one.
  if (w.front == w.terminal.window && w.terminal.programsTab) return true;
  return Joined(ProgramThreadId, front->thread);
}

}  // namespace

void ShowTerminalTitle() {
  Terminal& terminal = W().terminal;
  Window* window = FindWindow(terminal.window);
  if (!window) return;
  if (!terminal.programsTab)
    window->title = terminal.otherTab;
  else
    window->title = terminal.renamed ? terminal.tabName : W().title;
}

void ResetWindows() {
  World& w = W();
  w.windows.clear();  // HWNDs keep counting: a stale one from before never names a new window
  w.messages.clear();
  w.foreground.clear();
  w.front = nullptr;
  w.frontLocked = false;
  w.consoleWindow = nullptr;
  w.attached.clear();
  w.terminal = Terminal{};
}

}  // namespace detail

using detail::W;

HWND AddWindow(const std::string& title) {
  std::u16string wide;
  detail::Widen(CP_ACP, title, wide);
  return AddWindow(wide);
}

HWND AddWindow(const std::u16string& title) {
  detail::World& w = W();
  HWND hwnd = (HWND)w.nextWindow;
  w.nextWindow += 0x10;
  w.windows.push_back(detail::Window{hwnd, title, false, true, w.nextOwner, w.nextOwner + 4});
  w.nextOwner += 0x10;
  return hwnd;
}

void RemoveWindow(HWND window) {
  auto& windows = W().windows;
  windows.erase(std::remove_if(windows.begin(), windows.end(),
                               [&](const detail::Window& w) { return w.hwnd == window; }),
                windows.end());
  if (W().front == window) W().front = nullptr;
}

void SetWindowTitle(HWND window, const std::string& title) {
  detail::Widen(CP_ACP, title, detail::Existing(window, "SetWindowTitle").title);
}
void SetWindowTitle(HWND window, const std::u16string& title) {
  detail::Existing(window, "SetWindowTitle").title = title;
}
void SetWindowHung(HWND window, bool hung) {
  detail::Existing(window, "SetWindowHung").hung = hung;
}
void SetWindowClosesOnRequest(HWND window, bool closes) {
  detail::Existing(window, "SetWindowClosesOnRequest").closes = closes;
}
bool WindowExists(HWND window) {
  return detail::FindWindow(window) != nullptr;
}
std::vector<Message> SentMessages() {
  return W().messages;
}
std::vector<HWND> ForegroundRequests() {
  return W().foreground;
}

void SetWindowClass(HWND window, const std::u16string& className) {
  detail::Existing(window, "SetWindowClass").className = className;
}
void SetWindowVisible(HWND window, bool visible) {
  detail::Existing(window, "SetWindowVisible").visible = visible;
}
void SetOwnerWindow(HWND window, HWND owner) {
  if (owner) detail::Existing(owner, "SetOwnerWindow");
  detail::Existing(window, "SetOwnerWindow").owner = owner;
}

PseudoConsole HostInTerminal() {
  PseudoConsole host;
  host.terminal = AddWindow(u"");
  SetWindowClass(host.terminal, TerminalWindowClass);
  host.console = AddWindow(u"");
  SetWindowClass(host.console, PseudoConsoleClass);
  SetWindowVisible(host.console, false);
  SetOwnerWindow(host.console, host.terminal);
  SetConsoleWindow(host.console);
  W().terminal = detail::Terminal{host.terminal, true, false, u"", u""};
  detail::ShowTerminalTitle();
  return host;
}
void FocusOtherTab(const std::u16string& title) {
  W().terminal.programsTab = false;
  W().terminal.otherTab = title;
  detail::ShowTerminalTitle();
}
void FocusProgramsTab() {
  W().terminal.programsTab = true;
  detail::ShowTerminalTitle();
}
void RenameProgramsTab(const std::u16string& name) {
  W().terminal.renamed = true;
  W().terminal.tabName = name;
  detail::ShowTerminalTitle();
}

void SetWindowOwner(HWND window, DWORD thread, DWORD process) {
  detail::Window& found = detail::Existing(window, "SetWindowOwner");
  found.thread = thread;
  found.process = process;
}
void SetConsoleWindow(HWND window) {
  W().consoleWindow = window;
}
void SetForeground(HWND window) {
  if (window) detail::Existing(window, "SetForeground");
  W().front = window;
}
HWND Foreground() {
  return W().front;
}
void LockForeground(bool locked) {
  W().frontLocked = locked;
}
std::vector<std::pair<DWORD, DWORD>> InputAttachments() {
  return W().attached;
}

}  // namespace sim

// ---- Win32: windows.

using sim::detail::CallFails;
using sim::detail::SetError;

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (CallFails("EnumWindows", std::to_string(param))) return FALSE;
  if (!proc) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<HWND> snapshot;
  for (const sim::detail::Window& window : sim::detail::W().windows) snapshot.push_back(window.hwnd);
  for (HWND hwnd : snapshot) {
    if (!sim::detail::FindWindow(hwnd)) continue;  // gone while the enumeration ran
    if (!proc(hwnd, param)) return FALSE;
  }
  return TRUE;
}

namespace {

template <typename Unit, typename String>
int CopyWindowText(HWND window, const String& title, Unit* text, int maxCount) {
  if (!text || maxCount <= 0) {
    if (!sim::detail::FindWindow(window)) SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const size_t copied = std::min(title.size(), size_t(maxCount - 1));
  std::copy_n(title.begin(), copied, text);
  text[copied] = 0;
  return int(copied);
}

// The title in the ANSI code page, as many whole characters as fit the count with the zero: the
// narrow call never ends a title inside a character.
std::string NarrowTitle(const std::u16string& title, int maxCount) {
  std::string narrow;
  for (size_t i = 0; i < title.size(); ++i) {
    size_t units = title[i] >= 0xD800 && title[i] < 0xDC00 && i + 1 < title.size() ? 2 : 1;
    std::string character = sim::detail::Narrow(CP_ACP, title.substr(i, units));
    if (int(narrow.size() + character.size()) > maxCount - 1) break;
    narrow += character;
    i += units - 1;
  }
  return narrow;
}

}  // namespace

int GetWindowTextA(HWND window, LPSTR text, int maxCount) {
  if (CallFails("GetWindowTextA", sim::detail::Hex(uintptr_t(window)) + "|" + std::to_string(maxCount)))
    return 0;
  const sim::detail::Window* found = sim::detail::FindWindow(window);
  if (!found && text && maxCount > 0) SetError(ERROR_INVALID_WINDOW_HANDLE);
  return CopyWindowText(window, found ? NarrowTitle(found->title, maxCount) : std::string(), text, maxCount);
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
  if (CallFails("GetWindowTextW", sim::detail::Hex(uintptr_t(window)) + "|" + std::to_string(maxCount)))
    return 0;
  const sim::detail::Window* found = sim::detail::FindWindow(window);
  if (!found && text && maxCount > 0) SetError(ERROR_INVALID_WINDOW_HANDLE);
  return CopyWindowText(window, found ? found->title : std::u16string(), text, maxCount);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (CallFails("SendMessageA", sim::detail::MessageText(window, message, wParam, lParam))) return 0;
  sim::detail::Record(window, message, wParam, lParam, false, 0, 0);
  const sim::detail::Window* found = sim::detail::FindWindow(window);
  if (!found) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (found->hung) throw sim::Hang{"SendMessageA to a window that never answers"};
  sim::detail::Deliver(window, message);
  return 0;
}

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result) {
  if (CallFails("SendMessageTimeoutA", sim::detail::MessageText(window, message, wParam, lParam) + "|" +
                                           sim::detail::Hex(flags) + "|" + std::to_string(timeout)))
    return 0;
  sim::detail::Record(window, message, wParam, lParam, true, flags, timeout);
  const sim::detail::Window* found = sim::detail::FindWindow(window);
  if (!found) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (found->hung) {
    // A window known not to answer makes an abort-if-hung send return at once.
    if (!(flags & SMTO_ABORTIFHUNG)) sim::detail::Advance(double(timeout) * 1e6, "SendMessageTimeoutA");
    SetError(ERROR_TIMEOUT);
    return 0;
  }
  sim::detail::Deliver(window, message);
  if (result) *result = 0;
  return 1;
}

BOOL SetForegroundWindow(HWND window) {
  if (CallFails("SetForegroundWindow", sim::detail::Hex(uintptr_t(window)))) return FALSE;
  sim::detail::W().foreground.push_back(window);
  if (!sim::detail::FindWindow(window) || !sim::detail::MaySetForeground()) return FALSE;
  sim::detail::W().front = window;
  return TRUE;
}

HWND GetForegroundWindow() {
  if (CallFails("GetForegroundWindow", "")) return nullptr;
  return sim::detail::W().front;
}

HWND GetConsoleWindow() {
  if (CallFails("GetConsoleWindow", "")) return nullptr;
  const sim::detail::World& w = sim::detail::W();
  return w.noConsole ? nullptr : w.consoleWindow;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  if (CallFails("GetWindowThreadProcessId",
                sim::detail::Hex(uintptr_t(window)) + (processId ? "|process id" : "|(null)")))
    return 0;
  const sim::detail::Window* found = sim::detail::FindWindow(window);
  if (!found) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = found->process;
  return found->thread;
}

DWORD GetCurrentThreadId() {
  sim::detail::Log("GetCurrentThreadId", "");
  return sim::ProgramThreadId;
}

BOOL AttachThreadInput(DWORD attach, DWORD attachTo, BOOL doAttach) {
  if (CallFails("AttachThreadInput", sim::detail::Hex(attach) + "|" + sim::detail::Hex(attachTo) + "|" +
                                         std::to_string(doAttach ? 1 : 0)))
    return FALSE;
  auto& attached = sim::detail::W().attached;
  if (attach == attachTo || !sim::detail::KnownThread(attach) || !sim::detail::KnownThread(attachTo)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!doAttach) {
    auto joined = std::find(attached.begin(), attached.end(), std::make_pair(attach, attachTo));
    if (joined == attached.end()) {
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    attached.erase(joined);
    return TRUE;
  }
  for (const sim::detail::Window& window : sim::detail::W().windows)
    if (window.hung && (window.thread == attach || window.thread == attachTo))
      throw sim::Hang{"AttachThreadInput to a thread that never answers"};
  if (!sim::detail::Joined(attach, attachTo)) attached.emplace_back(attach, attachTo);
  return TRUE;
}

BOOL IsHungAppWindow(HWND window) {
  if (CallFails("IsHungAppWindow", sim::detail::Hex(uintptr_t(window)))) return FALSE;
  const sim::detail::Window* found = sim::detail::FindWindow(window);
  return found && found->hung ? TRUE : FALSE;
}

int GetClassNameW(HWND window, LPWSTR name, int maxCount) {
  if (CallFails("GetClassNameW", sim::detail::Hex(uintptr_t(window)) + "|" + std::to_string(maxCount)))
    return 0;
  const sim::detail::Window* found = sim::detail::FindWindow(window);
  if (!found) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CopyWindowText(window, found->className, name, maxCount);
}

BOOL IsWindowVisible(HWND window) {
  if (CallFails("IsWindowVisible", sim::detail::Hex(uintptr_t(window)))) return FALSE;
  const sim::detail::Window* found = sim::detail::FindWindow(window);
  return found && found->visible ? TRUE : FALSE;
}

HWND GetAncestor(HWND window, UINT flags) {
  if (CallFails("GetAncestor", sim::detail::Hex(uintptr_t(window)) + "|" + std::to_string(flags)))
    return nullptr;
  const sim::detail::Window* found = sim::detail::FindWindow(window);
  if (!found || (flags != GA_ROOT && flags != GA_ROOTOWNER)) {
    SetError(found ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Every window here is top-level, its own root; the root owner is at the end of its owners.
  if (flags == GA_ROOTOWNER)
    while (const sim::detail::Window* owner = sim::detail::FindWindow(found->owner)) found = owner;
  return found->hwnd;
}
