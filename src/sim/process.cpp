// The process: command line, exit, heap, performance counter, environment, started programs, sound and MCI.
#include <time.h>

#include <algorithm>
#include <cctype>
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

// Blocks given out and not freed yet, for the tests of paths that must give their memory back.
long blocksHeld = 0;

// Whether an entry NAME=value has this name, without regard to case.
bool Names(const std::string& entry, const std::string& name) {
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::toupper((unsigned char)entry[i]) != std::toupper((unsigned char)name[i])) return false;
  return true;
}

bool HasVariable(const std::vector<std::string>& entries, const std::string& name) {
  return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return Names(e, name); });
}

// Entries of a block of bytes or of wide characters, each widened or narrowed byte by byte.
template <typename Unit>
std::vector<std::string> EntriesOf(const Unit* block) {
  std::vector<std::string> entries;
  for (const Unit* p = block; *p;) {
    std::string entry;
    while (*p) entry.push_back(char(*p++));
    entries.push_back(entry);
    ++p;
  }
  return entries;
}

HANDLE NewProcessHandle(const char* name) {
  sim::detail::World& w = sim::detail::W();
  sim::detail::Handle h;
  h.kind = sim::detail::Kind::Process;
  h.name = name;
  HANDLE value = (HANDLE)w.nextHandle;
  w.nextHandle += 4;
  w.handles[uintptr_t(value)] = h;
  return value;
}

}  // namespace

namespace sim {
namespace detail {

// The file that an "open" command string names: its first word, or the text between its quotes.
std::string OpenedElement(const std::string& command) {
  const std::string rest = command.substr(5);
  if (!rest.empty() && rest[0] == '"') return rest.substr(1, rest.find('"', 1) - 1);
  return rest.substr(0, rest.find(' '));
}

// What MCI itself refuses in the name of the file to open, before any device sees it: in a
// command string the text before a '!' names the device, the device is picked by the extension
// (so a trailing blank or dot finds none), and the file layer refuses a path of MAX_PATH
// characters or more. 0 when the name passes.
MCIERROR RefusedElement(const std::string& element, bool inCommandString) {
  if (inCommandString && element.find('!') != std::string::npos) return MCIERR_INVALID_DEVICE_NAME;
  if (!element.empty() && (element.back() == ' ' || element.back() == '.')) return MCIERR_EXTENSION_NOT_FOUND;
  if (element.size() >= MAX_PATH) return MCIERR_FILE_NOT_FOUND;
  return 0;
}

void ResetProcess() {
  World& w = W();
  SetCommandLine("launcher.exe");
  w.moduleName = "C:\\orv\\launcher.exe";
  w.environment = {"PATH=C:\\Windows\\system32;C:\\Windows", "TEMP=C:\\Temp"};
  for (std::vector<WCHAR>* block : w.environmentBlocks) delete block;
  w.environmentBlocks.clear();
  w.startup = STARTUPINFOA{};
  w.execs.clear();
  w.onStart = nullptr;
  w.sounds.clear();
  w.mciCommands.clear();
  w.mciResult = 0;
  w.onMci = nullptr;
  w.shortNames.clear();
  ResetMessages();
}

}  // namespace detail

using detail::W;

void SetCommandLine(const std::string& line) {
  std::vector<char>& text = W().commandLine;
  text.assign(line.begin(), line.end());
  text.push_back('\0');
}

void SetModuleName(const std::string& path) {
  W().moduleName = path;
}

std::vector<std::string> Environment() {
  return W().environment;
}
void SetEnvironment(const std::vector<std::string>& entries) {
  W().environment = entries;
}
long HeapBlocksHeld() {
  return blocksHeld;
}
int EnvironmentBlocksHeld() {
  return int(W().environmentBlocks.size());
}
void SetStartupShow(DWORD flags, WORD show) {
  W().startup.dwFlags = flags;
  W().startup.wShowWindow = show;
}

std::vector<Exec> Execs() {
  return W().execs;
}
void OnStart(std::function<void(const Exec&)> hook) {
  W().onStart = std::move(hook);
}
int OpenProcessHandles() {
  int n = 0;
  for (const auto& [value, h] : W().handles) n += h.kind == detail::Kind::Process;
  return n;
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
void OnMci(std::function<MCIERROR(const std::string& command, HWND callback, std::string& answer)> hook) {
  W().onMci = std::move(hook);
}

}  // namespace sim

// ---- Win32: process.

LPSTR GetCommandLineA() {
  sim::detail::Log("GetCommandLineA", "");
  return sim::detail::W().commandLine.data();
}

// As Windows since Vista: a name cut to the buffer still ends in a zero.
DWORD GetModuleFileNameA(HMODULE module, LPSTR name, DWORD size) {
  if (sim::detail::CallFails("GetModuleFileNameA",
                             std::string(module ? "module" : "(null)") + "|" + std::to_string(size)))
    return 0;
  if (module || !name || size == 0) {
    sim::detail::SetError(module ? ERROR_MOD_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string& path = sim::detail::W().moduleName;
  DWORD copied = DWORD(path.size()) < size ? DWORD(path.size()) : size - 1;
  std::memcpy(name, path.data(), copied);
  name[copied] = 0;
  if (copied < path.size()) {
    sim::detail::SetError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return copied;
}

void ExitProcess(UINT exitCode) {
  sim::detail::Log("ExitProcess", std::to_string(exitCode));
  throw sim::ProcessExit{exitCode};
}

void GetStartupInfoA(LPSTARTUPINFOA info) {
  sim::detail::Log("GetStartupInfoA", "");  // cannot fail
  *info = STARTUPINFOA{};
  info->cb = sizeof *info;
  info->dwFlags = sim::detail::W().startup.dwFlags;
  info->wShowWindow = sim::detail::W().startup.wShowWindow;
}

LPWCH GetEnvironmentStringsW() {
  if (sim::detail::CallFails("GetEnvironmentStringsW", "")) return nullptr;
  sim::detail::World& w = sim::detail::W();
  auto* block = new std::vector<WCHAR>;
  for (const std::string& entry : w.environment) {
    for (unsigned char ch : entry) block->push_back(ch);
    block->push_back(0);
  }
  block->push_back(0);
  w.environmentBlocks.push_back(block);
  return block->data();
}

BOOL FreeEnvironmentStringsW(LPWCH block) {
  std::vector<std::vector<WCHAR>*>& blocks = sim::detail::W().environmentBlocks;
  auto it =
      std::find_if(blocks.begin(), blocks.end(), [&](std::vector<WCHAR>* b) { return b->data() == block; });
  const bool known = it != blocks.end();
  sim::detail::Log("FreeEnvironmentStringsW", known ? "TRUE" : "FALSE");
  if (!known) return FALSE;
  delete *it;
  blocks.erase(it);
  return TRUE;
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (sim::detail::CallFails("SetEnvironmentVariableA",
                             std::string(name ? name : "(null)") + "|" + (value ? value : "(null)")))
    return FALSE;
  if (!name || !*name) return FALSE;
  std::vector<std::string>& entries = sim::detail::W().environment;
  auto it =
      std::find_if(entries.begin(), entries.end(), [&](const std::string& e) { return Names(e, name); });
  if (it != entries.end()) entries.erase(it);
  if (value) entries.push_back(std::string(name) + "=" + value);
  return TRUE;
}

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                    LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
  sim::detail::World& w = sim::detail::W();
  sim::Exec exec;
  exec.commandLine = commandLine ? commandLine : "";
  exec.show = (startupInfo->dwFlags & STARTF_USESHOWWINDOW) ? startupInfo->wShowWindow : UINT(-1);
  exec.currentFolderSearched = !HasVariable(w.environment, "NoDefaultCurrentDirectoryInExePath");
  exec.environment = !environment ? w.environment
                     : (creationFlags & CREATE_UNICODE_ENVIRONMENT)
                         ? EntriesOf(static_cast<const WCHAR*>(environment))
                         : EntriesOf(static_cast<const char*>(environment));
  if (sim::detail::CallFails("CreateProcessA",
                             std::string(applicationName ? applicationName : "(null)") + "|" +
                                 exec.commandLine + "|" + std::to_string(inheritHandles) + "|" +
                                 sim::detail::Hex(creationFlags) + "|" + (environment ? "block" : "(null)") +
                                 "|" + (currentDirectory ? currentDirectory : "(null)") + "|" +
                                 std::to_string(int(exec.show))))
    return FALSE;
  w.execs.push_back(exec);
  if (w.onStart) w.onStart(exec);
  processInformation->hProcess = NewProcessHandle("process");
  processInformation->hThread = NewProcessHandle("thread");
  processInformation->dwProcessId = 0x300;
  processInformation->dwThreadId = 0x304;
  return TRUE;
}

DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds) {
  if (sim::detail::CallFails("WaitForInputIdle",
                             sim::detail::HandleName(process) + "|" + std::to_string(milliseconds)))
    return WAIT_FAILED;
  return 0;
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
  ++blocksHeld;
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
  if (!mem) return TRUE;
  std::free(static_cast<char*>(mem) - kHeader);
  --blocksHeld;
  return TRUE;
}

// ---- Win32: multimedia.

BOOL sndPlaySoundA(LPCSTR sound, UINT flags) {
  if (sim::detail::CallFails("sndPlaySoundA",
                             std::string(sound ? sound : "(null)") + "|" + sim::detail::Hex(flags)))
    return FALSE;
  sim::detail::W().sounds.push_back(sim::Sound{sound == nullptr, sound ? sound : "", flags});
  // The multimedia file layer refuses a full path of MAX_PATH characters or more.
  return sound && std::strlen(sound) >= MAX_PATH ? FALSE : TRUE;
}

MCIERROR mciSendStringA(LPCSTR command, LPSTR returnString, UINT returnLength, HWND callback) {
  std::string text = command ? command : "";
  if (sim::detail::CallFails("mciSendStringA",
                             text + "|" + (returnString ? "buffer" : "(null)") + "|" +
                                 std::to_string(returnLength) + "|" +
                                 (callback ? sim::detail::Hex(uintptr_t(callback)) : "(null)")))
    return sim::detail::W().lastError;
  sim::detail::World& w = sim::detail::W();
  w.mciCommands.push_back(text);
  std::string answer;
  MCIERROR result = 0;
  if (text.rfind("open ", 0) == 0)
    result = sim::detail::RefusedElement(sim::detail::OpenedElement(text), true);
  if (result == 0) result = w.onMci ? w.onMci(text, callback, answer) : w.mciResult;
  if (returnString && returnLength > 0) {
    const size_t n = std::min<size_t>(answer.size(), returnLength - 1);
    std::memcpy(returnString, answer.data(), n);
    returnString[n] = '\0';
  }
  return result;
}

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
  MCI_OPEN_PARMSA* open = message == MCI_OPEN ? reinterpret_cast<MCI_OPEN_PARMSA*>(parameters) : nullptr;
  auto field = [&](DWORD_PTR flag, LPCSTR text) -> std::string {
    return open && (flags & flag) && text ? text : "(null)";
  };
  const std::string element = field(MCI_OPEN_ELEMENT, open ? open->lpstrElementName : nullptr);
  const std::string alias = field(MCI_OPEN_ALIAS, open ? open->lpstrAlias : nullptr);
  if (sim::detail::CallFails("mciSendCommandA", std::to_string(device) + "|" + sim::detail::Hex(message) +
                                                    "|" + sim::detail::Hex(flags) + "|" + element + "|" +
                                                    alias))
    return sim::detail::W().lastError;
  if (!open) return MCIERR_UNRECOGNIZED_COMMAND;
  sim::detail::World& w = sim::detail::W();
  const std::string text = "MCI_OPEN " + element + "|" + alias;
  w.mciCommands.push_back(text);
  MCIERROR result = sim::detail::RefusedElement(element, false);
  std::string answer;
  if (result == 0)
    result = w.onMci ? w.onMci(text, reinterpret_cast<HWND>(open->dwCallback), answer) : w.mciResult;
  if (result == 0) open->wDeviceID = 1;
  return result;
}
