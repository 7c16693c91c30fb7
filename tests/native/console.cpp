// One case's folder tree, its console and the program in it. The driver attaches to the case's
// console only for each look or key, so that a close of that console can never take it down.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "native.h"

std::string Programs;
std::string WorkRoot;
std::string DriverPath;
HostKind Host = HostClassic;

const char* HostName(HostKind kind) {
  return kind == HostClassic ? "classic" : "pseudo";
}

namespace {

std::string caseRoot;
std::string workFolder;
std::string jobFolder;
HANDLE job = nullptr;           // the host, the program, the players: ended together
PROCESS_INFORMATION host = {};  // the host in the case's console
HANDLE terminal = nullptr;      // the tests' own terminal, for a pseudo console
HWND consoleWindow = nullptr;
HWND terminalWindow = nullptr;
std::string consoleClass;
std::string consoleTitle;
HANDLE heldScript = INVALID_HANDLE_VALUE;
HANDLE lockHandle = nullptr;

std::string JobPath(const char* name) {
  return jobFolder + "\\" + name;
}

std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void MakeFolders(const std::string& path) {
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryA(path.c_str(), nullptr);
}

// The console stays the case's only while attached; every look goes through here.
bool Attach() {
  FreeConsole();
  if (host.dwProcessId == 0 || !AttachConsole(host.dwProcessId)) return false;
  return true;
}

void Detach() {
  FreeConsole();
}

// A sine tone of half a second, so that no case depends on a sound file of the system.
std::string Tone() {
  const DWORD rate = 8000, samples = rate / 2;
  std::string wave = "RIFF";
  auto add32 = [&](DWORD value) { wave.append(reinterpret_cast<const char*>(&value), 4); };
  auto add16 = [&](WORD value) { wave.append(reinterpret_cast<const char*>(&value), 2); };
  add32(36 + samples);
  wave += "WAVEfmt ";
  add32(16);
  add16(1);
  add16(1);
  add32(rate);
  add32(rate);
  add16(1);
  add16(8);
  wave += "data";
  add32(samples);
  for (DWORD i = 0; i < samples; ++i) wave += static_cast<char>(128 + ((i / 8) % 2 ? 60 : -60));
  return wave;
}

// As the user's click on it would: the program then starts in the front console, as it does when
// started by hand, and a player it starts may take the front from it. Where the system refuses
// the driver, its input joins the front window's for the moment of the call.
void BringConsoleToFront() {
  HWND shown = ShownWindow();
  HWND front = GetForegroundWindow();
  if (front == shown || SetForegroundWindow(shown)) return;
  DWORD own = GetCurrentThreadId();
  DWORD frontThread = front == nullptr ? 0 : GetWindowThreadProcessId(front, nullptr);
  bool joined = frontThread != 0 && frontThread != own && AttachThreadInput(own, frontThread, TRUE);
  SetForegroundWindow(shown);
  if (joined) AttachThreadInput(own, frontThread, FALSE);
}

bool JobFileThere(const char* name) {
  return GetFileAttributesA(JobPath(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The terminal starts the host inside its pseudo console; the host is then found by its id.
bool StartInTerminal(const CaseSetup& setup, std::string hostLine) {
  std::string program = Folder(DriverPath) + "\\ptyterm.exe";
  if (GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES)
    return NotPossible("ptyterm.exe is not beside consoletest.exe");
  if (!WriteBytes(JobPath("host"), "pseudo") || !WriteBytes(JobPath("stepline"), hostLine) ||
      !WriteBytes(JobPath("input"), ""))
    return false;
  std::string line = "\"" + program + "\" --size " + std::to_string(setup.width) + " " +
                     std::to_string(setup.height) + " \"" + jobFolder + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, DETACHED_PROCESS | CREATE_SUSPENDED,
                      nullptr, workFolder.c_str(), &startup, &started)) {
    return Fail("cannot start the terminal (error %lu)", GetLastError());
  }
  AssignProcessToJobObject(job, started.hProcess);
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  terminal = started.hProcess;
  if (!WaitUntil([] { return JobFileThere("step") || JobFileThere("done"); }, 15000,
                 "the terminal to start its pseudo console"))
    return false;
  std::string done = ReadBytes(JobPath("done"));
  if (done.compare(0, 17, "no-pseudo-console") == 0) return NotPossible("this system has no pseudo console");
  if (!done.empty()) return Fail("the terminal could not start its pseudo console: %s", done.c_str());
  terminalWindow = reinterpret_cast<HWND>(strtoull(ReadBytes(JobPath("window")).c_str(), nullptr, 16));
  host.dwProcessId = strtoul(ReadBytes(JobPath("step")).c_str(), nullptr, 10);
  host.hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, host.dwProcessId);
  return host.hProcess != nullptr || Fail("the host in the pseudo console is gone");
}

}  // namespace

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string inner = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(inner);
      else
        DeleteFileA(inner.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

std::string CasePath(const char* name) {
  return caseRoot + "\\" + name;
}

std::string WorkPath(const char* name) {
  return workFolder + "\\" + name;
}

std::string ReadBytes(const std::string& path, bool* found) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (found) *found = file != INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string bytes;
  char block[4096];
  DWORD got = 0;
  while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
  CloseHandle(file);
  return bytes;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  MakeFolders(Folder(path));
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("cannot write %s (error %lu)", path.c_str(), GetLastError());
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  CloseHandle(file);
  return ok || Fail("cannot write %s", path.c_str());
}

bool AppendBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  bool ok = file != INVALID_HANDLE_VALUE &&
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return ok;
}

std::string Script(int pace, const char* calibration, const std::vector<std::string>& lines) {
  std::string script = std::to_string(pace) + "\r\n" + calibration + "\r\n";
  for (const std::string& line : lines) script += line + "\r\n";
  return script;
}

std::string WinampTitle() {
  return "C:\\WINDOWS\\system32\\cmd.exe - launcher.exe  C:\\Program Files\\Winamp\\song.mp3";
}

std::vector<std::string> PlayerLog::Texts(const char* event) const {
  std::vector<std::string> texts;
  std::string start = std::string(event) + " ";
  for (const std::string& line : lines) {
    if (line.compare(0, start.size(), start) == 0) texts.push_back(line.substr(start.size()));
  }
  return texts;
}

std::string AddPlayer(const std::string& path, const std::vector<std::string>& settings) {
  MakeFolders(Folder(path));
  std::string stem = path.substr(0, path.size() - 4);
  CopyFileA((Folder(DriverPath) + "\\testplayer.exe").c_str(), path.c_str(), FALSE);
  std::string config = "log " + stem + ".log\r\nlifetime 60000\r\n";
  for (const std::string& line : settings) config += line + "\r\n";
  WriteBytes(stem + ".cfg", config);
  return path;
}

PlayerLog ReadPlayerLog(const std::string& exe) {
  PlayerLog log;
  std::string bytes = ReadBytes(exe.substr(0, exe.size() - 4) + ".log");
  size_t start = 0;
  for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    log.lines.push_back(line);
  }
  return log;
}

bool StartBystander(const std::string& exe) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  std::string line = "\"" + exe + "\"";
  if (!CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      caseRoot.c_str(), &startup, &started)) {
    return Fail("cannot start %s (error %lu)", exe.c_str(), GetLastError());
  }
  AssignProcessToJobObject(job, started.hProcess);
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return true;
}

bool Start(const char* caseName, const CaseSetup& setup) {
  consoleClass.clear();
  caseRoot = WorkRoot + "\\" + caseName;
  RemoveTree(caseRoot);
  workFolder = CasePath("work");
  jobFolder = CasePath("job");
  MakeFolders(workFolder);
  MakeFolders(jobFolder);
  std::string programFolder = CasePath("programs");
  MakeFolders(programFolder);
  std::string program = programFolder + "\\" + setup.program + ".exe";
  if (!CopyFileA((Programs + "\\" + setup.program + ".exe").c_str(), program.c_str(), FALSE)) {
    return Fail("cannot copy %s\\%s.exe (error %lu)", Programs.c_str(), setup.program, GetLastError());
  }
  if (!setup.noScript && !WriteBytes(WorkPath("match.tmp"), setup.script)) return false;
  if (!setup.settings.empty() && !WriteBytes(CasePath("orv.cnf"), setup.settings)) return false;
  if (!WriteBytes(WorkPath("tone.wav"), Tone())) return false;
  std::string commandLine = "\"" + program + "\" " + setup.tail;
  if (!WriteBytes(JobPath("cmdline"), commandLine)) return false;
  if (!setup.title.empty() && !WriteBytes(JobPath("title"), setup.title)) return false;
  const char* input = setup.input == InputNul ? "nul" : setup.input == InputPipe ? "pipe" : "console";
  if (!WriteBytes(JobPath("input"), input)) return false;
  if (!WriteBytes(JobPath("size"), std::to_string(setup.width) + " " + std::to_string(setup.height)))
    return false;

  job = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  std::string hostLine = "\"" + DriverPath + "\" --host \"" + jobFolder + "\"";
  if (Host == HostPseudo) {
    if (!StartInTerminal(setup, hostLine)) return false;
  } else if (!CreateProcessA(DriverPath.c_str(), &hostLine[0], nullptr, nullptr, FALSE,
                             CREATE_NEW_CONSOLE | CREATE_SUSPENDED, nullptr, workFolder.c_str(), &startup,
                             &host)) {
    return Fail("cannot start the host in a console of its own (error %lu)", GetLastError());
  } else {
    AssignProcessToJobObject(job, host.hProcess);
    ResumeThread(host.hThread);
  }
  bool ready =
      WaitUntil([] { return GetFileAttributesA(JobPath("ready").c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000,
                "the host in the new console to be ready");
  if (!ready) return false;
  if (!Attach()) return Fail("AttachConsole to the case's console fails (error %lu)", GetLastError());
  consoleWindow = GetConsoleWindow();
  char windowClass[256] = "none";
  if (consoleWindow != nullptr && GetClassNameA(consoleWindow, windowClass, sizeof windowClass) == 0)
    snprintf(windowClass, sizeof windowClass, "unknown");
  consoleClass = windowClass;
  bool shown = consoleWindow != nullptr && IsWindowVisible(consoleWindow);
  wchar_t title[512] = {};
  GetConsoleTitleW(title, 512);
  Detach();
  // A default terminal set on Windows 11 takes a new console into its own window, behind a pseudo
  // console; the classic cases would then run there unnoticed.
  if (Host == HostClassic && !shown)
    return Fail("the console was handed to a terminal: its window is hidden");
  char narrow[1024] = {};
  WideCharToMultiByte(CP_ACP, 0, title, -1, narrow, sizeof narrow, nullptr, nullptr);
  consoleTitle = narrow;
  BringConsoleToFront();
  return true;
}

bool Go() {
  if (!WriteBytes(JobPath("go"), "")) return false;
  return WaitUntil([] { return GetFileAttributesA(JobPath("pid").c_str()) != INVALID_FILE_ATTRIBUTES; },
                   15000, "the program to start");
}

void Finish() {
  Detach();
  if (lockHandle) CloseHandle(lockHandle);
  lockHandle = nullptr;
  HoldScript(false);
  if (job) {
    // Every process of the case gone, so the next case's folder holds nothing of this one's.
    TerminateJobObject(job, 0xDEAD);
    DWORD start = GetTickCount();
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION counts = {};
    while (QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &counts, sizeof counts,
                                     nullptr) &&
           counts.ActiveProcesses > 0 && GetTickCount() - start < 5000) {
      Sleep(20);
    }
    CloseHandle(job);
  }
  job = nullptr;
  if (host.hProcess) CloseHandle(host.hProcess);
  if (host.hThread) CloseHandle(host.hThread);
  host = {};
  if (terminal) CloseHandle(terminal);
  terminal = nullptr;
  consoleWindow = nullptr;
  terminalWindow = nullptr;
}

std::string ConsoleClass() {
  return consoleClass;
}

HWND ConsoleWindow() {
  return consoleWindow;
}

HWND ShownWindow() {
  return Host == HostPseudo ? terminalWindow : consoleWindow;
}

std::string ConsoleTitle() {
  return consoleTitle;
}

bool ReadScreen(Screen* screen) {
  if (!Attach()) return false;
  HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  bool ok = output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &info);
  if (ok) {
    screen->width = info.dwSize.X;
    screen->height = info.dwSize.Y;
    screen->cursorX = info.dwCursorPosition.X;
    screen->cursorY = info.dwCursorPosition.Y;
    screen->rows.assign(screen->height, std::string());
    screen->attributes.assign(screen->height, std::vector<WORD>());
    std::vector<CHAR_INFO> cells(screen->width);
    for (int y = 0; y < screen->height && ok; ++y) {
      SMALL_RECT region = {0, static_cast<SHORT>(y), static_cast<SHORT>(screen->width - 1),
                           static_cast<SHORT>(y)};
      ok = ReadConsoleOutputW(output, cells.data(), COORD{static_cast<SHORT>(screen->width), 1}, COORD{0, 0},
                              &region);
      for (int x = 0; ok && x < screen->width; ++x) {
        wchar_t ch = cells[x].Char.UnicodeChar;
        screen->rows[y] += ch > 0 && ch < 128 ? static_cast<char>(ch) : ch == 0 ? ' ' : '?';
      }
      // The colours come from the call made for them, as a screen reader would ask.
      screen->attributes[y].assign(screen->width, 0);
      DWORD read = 0;
      ok = ok && ReadConsoleOutputAttribute(output, screen->attributes[y].data(), screen->width,
                                            COORD{0, static_cast<SHORT>(y)}, &read);
    }
  }
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  Detach();
  return ok;
}

// A terminal sends a typed key to its pseudo console as the key's bytes.
bool TypeInTerminal(char ch) {
  return AppendBytes(JobPath("input"), std::string(1, ch)) ||
         Fail("the terminal's input cannot be written (error %lu)", GetLastError());
}

bool SendKey(wchar_t ch, WORD scan, DWORD state) {
  if (Host == HostPseudo) return TypeInTerminal(static_cast<char>(ch));
  if (!Attach()) return Fail("the case's console is gone; no key could be typed");
  HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    key.bKeyDown = i == 0;
    key.wRepeatCount = 1;
    key.wVirtualScanCode = scan;
    key.wVirtualKeyCode = static_cast<WORD>(MapVirtualKeyW(scan, MAPVK_VSC_TO_VK));
    key.uChar.UnicodeChar = ch;
    key.dwControlKeyState = state;
  }
  DWORD written = 0;
  bool ok = input != INVALID_HANDLE_VALUE && WriteConsoleInputW(input, records, 2, &written) && written == 2;
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  Detach();
  return ok || Fail("WriteConsoleInputW into the case's console fails (error %lu)", GetLastError());
}

bool PressS() {
  return SendKey(L's', 0x1F, 0);
}
bool PressCapitalS() {
  return SendKey(L'S', 0x1F, SHIFT_PRESSED);
}
bool PressX() {
  return SendKey(L'x', 0x2D, 0);
}
bool PressCtrlC() {
  return SendKey(3, 0x2E, LEFT_CTRL_PRESSED);
}
bool PressEnter() {
  return SendKey(13, 0x1C, 0);
}

bool Exited(DWORD* code) {
  bool found = false;
  std::string text = ReadBytes(JobPath("exitcode"), &found);
  if (!found || text.empty() || text.back() != '\n') return false;
  *code = strtoul(text.c_str(), nullptr, 10);
  return true;
}

bool ConsoleStates(std::string* before, std::string* after) {
  std::string text = ReadBytes(JobPath("console"));
  size_t first = text.find("before "), second = text.find("\nafter ");
  if (first != 0 || second == std::string::npos || text.back() != '\n') return false;
  *before = text.substr(7, second - 7);
  *after = text.substr(second + 7, text.size() - second - 8);
  return true;
}

void HoldScript(bool hold) {
  if (!hold && heldScript != INVALID_HANDLE_VALUE) {
    CloseHandle(heldScript);
    heldScript = INVALID_HANDLE_VALUE;
  }
  if (hold && heldScript == INVALID_HANDLE_VALUE) {
    heldScript =
        CreateFileA(WorkPath("match.tmp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (heldScript == INVALID_HANDLE_VALUE) Fail("cannot hold match.tmp open (error %lu)", GetLastError());
  }
}

bool ConsoleInFront() {
  HWND front = GetForegroundWindow();
  if (front == nullptr) return false;
  if (front == ShownWindow()) return true;
  char title[1024] = {};
  GetWindowTextA(front, title, sizeof title);
  return !consoleTitle.empty() && consoleTitle == title;
}

// Nothing raises a window that comes to the front where no window manager runs (Wine under
// Xvfb); a case that needs the console met first in the window order raises it by hand.
bool RaiseConsoleWindow() {
  return SetWindowPos(ShownWindow(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE) ||
         Fail("the console window cannot be raised (error %lu)", GetLastError());
}

bool ShownWindowTitledAsTheConsole() {
  if (Host == HostClassic) return true;
  return Within(
      [] {
        char title[1024] = {};
        GetWindowTextA(terminalWindow, title, sizeof title);
        return consoleTitle == title;
      },
      3000);
}

bool ConsoleOutlivesTypedCtrlC() {
  if (Host == HostClassic) return true;
  Sleep(1000);
  DWORD code = 0;
  return HostRunning() || Exited(&code);
}

bool ConsoleGotCloseRequest() {
  std::string events = ReadBytes(JobPath("events"));
  return events.find("ctrl 2\n") != std::string::npos || events.find("close\n") != std::string::npos;
}

bool HostRunning() {
  return host.hProcess != nullptr && WaitForSingleObject(host.hProcess, 0) == WAIT_TIMEOUT;
}

// ---- Waits.

bool Within(bool (*done)(), DWORD ms) {
  DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start > ms) return false;
    Sleep(20);
  }
}

bool WaitUntil(bool (*done)(), DWORD ms, const char* what) {
  return Within(done, ms) || Fail("waited %lu ms for %s; the screen: %s", ms, what, ScreenText().c_str());
}

bool ScreenHasRow(const char* text) {
  Screen screen;
  if (!ReadScreen(&screen)) return false;
  for (const std::string& row : screen.rows) {
    if (row.compare(0, strlen(text), text) == 0) return true;
  }
  return false;
}

std::string ScreenText() {
  Screen screen;
  if (!ReadScreen(&screen)) return "(the console cannot be read)";
  std::string text;
  for (std::string row : screen.rows) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (!row.empty()) text += "[" + row + "] ";
  }
  return text.empty() ? std::string("(empty)") : text;
}

bool WaitForRow(const char* text, DWORD ms) {
  DWORD start = GetTickCount();
  for (;;) {
    if (ScreenHasRow(text)) return true;
    DWORD code = 0;
    // The console outlives the program, so a row printed just before the end is still seen.
    if (Exited(&code) && !ScreenHasRow(text))
      return Fail("the program ended (exit code %lu) before a row began with \"%s\"; the screen: %s", code,
                  text, ScreenText().c_str());
    if (GetTickCount() - start > ms) {
      return Fail("waited %lu ms for a row beginning with \"%s\"; the screen: %s", ms, text,
                  ScreenText().c_str());
    }
    Sleep(20);
  }
}

bool RowAppearsWithin(const char* text, DWORD ms) {
  DWORD start = GetTickCount();
  do {
    if (ScreenHasRow(text)) return true;
    Sleep(20);
  } while (GetTickCount() - start <= ms);
  return false;
}

bool WaitForExit(DWORD ms, DWORD* code) {
  DWORD start = GetTickCount();
  while (!Exited(code)) {
    if (!HostRunning() && !Exited(code)) return Fail("the console went away before the program ended");
    if (GetTickCount() - start > ms)
      return Fail("the program did not end within %lu ms; the screen: %s", ms, ScreenText().c_str());
    Sleep(20);
  }
  return true;
}

bool StaysRunning(DWORD ms) {
  DWORD start = GetTickCount();
  DWORD code = 0;
  while (GetTickCount() - start < ms) {
    if (Exited(&code)) return Fail("the program ended (exit code %lu) without waiting for a key", code);
    Sleep(20);
  }
  return true;
}

bool WaitForPlayerEvent(const std::string& exe, const char* event, DWORD ms) {
  DWORD start = GetTickCount();
  while (ReadPlayerLog(exe).Texts(event).empty()) {
    if (GetTickCount() - start > ms) return Fail("waited %lu ms for \"%s\" from %s", ms, event, exe.c_str());
    Sleep(20);
  }
  return true;
}

// ---- A range of the script locked under the program's own handle.

// The program opens match.tmp without sharing, so no other handle of the file can exist beside
// its own; the lock is taken through a duplicate of that very handle, which the system then
// holds against the program's reads of the range as against any other process's.
bool LockScriptRange(DWORD from, std::string* why) {
  HANDLE mine =
      CreateFileA(WorkPath("match.tmp").c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION wanted = {};
  bool known = mine != INVALID_HANDLE_VALUE && GetFileInformationByHandle(mine, &wanted);
  if (mine != INVALID_HANDLE_VALUE) CloseHandle(mine);
  if (!known) {
    *why = "match.tmp cannot be looked at";
    return false;
  }
  DWORD pid = strtoul(ReadBytes(JobPath("pid")).c_str(), nullptr, 10);
  HANDLE program = OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
  if (program == nullptr) {
    *why = "the program's handles cannot be reached";
    return false;
  }
  for (ULONG_PTR value = 4; value < 0x4000 && lockHandle == nullptr; value += 4) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(program, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      continue;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileType(copy) == FILE_TYPE_DISK && GetFileInformationByHandle(copy, &info) &&
        info.dwVolumeSerialNumber == wanted.dwVolumeSerialNumber &&
        info.nFileIndexLow == wanted.nFileIndexLow && info.nFileIndexHigh == wanted.nFileIndexHigh) {
      lockHandle = copy;
    } else {
      CloseHandle(copy);
    }
  }
  CloseHandle(program);
  if (lockHandle == nullptr) {
    *why = "the program holds no handle of match.tmp";
    return false;
  }
  OVERLAPPED range = {};
  range.Offset = from;
  if (!LockFileEx(lockHandle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0x100000, 0, &range)) {
    *why = "LockFileEx fails (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

// Windows fails a read of a range that another handle holds locked; Wine 8 lets it through.
bool ByteRangeLocksHoldForReads() {
  std::string path = CasePath("lock-probe");
  WriteBytes(path, std::string(512, 'x'));
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE locker = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  OVERLAPPED range = {};
  range.Offset = 128;
  bool locked = LockFileEx(locker, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 256, 0, &range);
  char block[128];
  DWORD got = 0;
  SetFilePointer(reader, 128, nullptr, FILE_BEGIN);
  bool readFailed = !ReadFile(reader, block, sizeof block, &got, nullptr);
  CloseHandle(reader);
  CloseHandle(locker);
  return locked && readFailed;
}

// ---- Failures.

namespace {
std::string failure;
bool notPossible = false;
}  // namespace

static void Record(bool impossible, const char* format, va_list args) {
  if (!failure.empty()) return;
  char text[4096];
  vsnprintf(text, sizeof text, format, args);
  failure = text;
  notPossible = impossible;
}

bool Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Record(false, format, args);
  va_end(args);
  return false;
}

bool NotPossible(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Record(true, format, args);
  va_end(args);
  return false;
}

// Taken by the driver after each case.
std::string TakeFailure(bool* impossible) {
  std::string text = failure;
  *impossible = notPossible;
  failure.clear();
  notPossible = false;
  return text;
}
