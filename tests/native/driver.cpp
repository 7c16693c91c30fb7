// consoletest [--programs FOLDER] [--work FOLDER] [--host classic|pseudo] [--list] [CASE...]
//
// Runs launcher.exe and hushbox.exe from FOLDER in consoles of their own and checks what a user
// sees there, each case under each host (a classic console window, and a pseudo console in the
// tests' own terminal, ptyterm.exe; --host names one), one line per case and host, which says
// the class of GetConsoleWindow's window, and closes with "N passed, N failed". Without --programs it looks
// for the folder that holds both programs in the folder above its own (unpacked beside the
// release) and up to two levels below that. The cases' scratch folders go under --work (default:
// %TEMP%\launcher-hushbox-tests), removed again when every case passed. Exit code 0 when no case
// failed, 1 when one did, 2 for wrong arguments, 77 when no case selected could run here.
//
// consoletest --host JOBDIR: the driver's other half, started by the driver in each case's new
// console. There it starts the program under test as cmd would (JOBDIR\cmdline byte for byte,
// JOBDIR\title as the console's title, JOBDIR\input "nul" or "pipe" for a redirected standard
// input), once JOBDIR\go exists, and writes JOBDIR\pid and JOBDIR\exitcode; each console control
// event it gets is logged in JOBDIR\events, and before JOBDIR\exitcode it writes JOBDIR\console:
// "before IN OUT ATTRIBUTE" and "after ..." (the modes of CONIN$ and CONOUT$ and the text
// attribute, in hex, as the program found them and as it left them). With JOBDIR\host "pseudo" it runs in the
// terminal's pseudo console, which has the size the terminal gave it, and hands CONIN$ and CONOUT$ on to the
// program itself: under Wine a pseudo console's process has its starter's standard handles.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../e2e/tools/toolkit.h"
#include "native.h"

namespace {

// ---- The host in a case's console.

char hostJob[MAX_PATH];

std::string HostPath(const char* name) {
  return std::string(hostJob) + "\\" + name;
}

// Ctrl+C typed for the program must not end its host; a close of the console is logged before
// the system ends the host with it.
BOOL WINAPI HostCtrlHandler(DWORD event) {
  AppendBytes(HostPath("events"), "ctrl " + std::to_string(event) + "\n");
  return TRUE;
}

// As "mode con": the window shrinks first, since a buffer is never smaller than its window.
void SizeConsole(short width, short height) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return;
  int shownWidth = info.srWindow.Right - info.srWindow.Left + 1;
  int shownHeight = info.srWindow.Bottom - info.srWindow.Top + 1;
  SMALL_RECT window = {0, 0, static_cast<SHORT>(std::min<int>(width, shownWidth) - 1),
                       static_cast<SHORT>(std::min<int>(height, shownHeight) - 1)};
  SetConsoleWindowInfo(output, TRUE, &window);
  SetConsoleScreenBufferSize(output, COORD{width, height});
  COORD largest = GetLargestConsoleWindowSize(output);
  window = SMALL_RECT{0, 0, static_cast<SHORT>(std::min<int>(width, largest.X) - 1),
                      static_cast<SHORT>(std::min<int>(height, largest.Y) - 1)};
  SetConsoleWindowInfo(output, TRUE, &window);
}

int HostMain() {
  SetConsoleCtrlHandler(HostCtrlHandler, TRUE);
  bool found = false;
  std::string title = ReadBytes(HostPath("title"), &found);
  if (found) SetConsoleTitleA(title.c_str());
  bool pseudo = ReadBytes(HostPath("host")) == "pseudo";
  short width = 0, height = 0;
  if (!pseudo && sscanf(ReadBytes(HostPath("size")).c_str(), "%hd %hd", &width, &height) == 2)
    SizeConsole(width, height);
  WriteBytes(HostPath("ready"), "");
  DWORD start = GetTickCount();
  while (GetFileAttributesA(HostPath("go").c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount() - start > 60000) return 3;
    Sleep(10);
  }
  std::string commandLine = ReadBytes(HostPath("cmdline"));
  std::string input = ReadBytes(HostPath("input"));
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE consoleIn =
      CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE consoleOut =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
  char before[96], after[96];
  ConsoleStateText(consoleIn, consoleOut, before, sizeof before);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE redirected = INVALID_HANDLE_VALUE;
  if (input == "nul") {
    redirected = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr);
  } else if (input == "pipe") {
    // As "type nul | program": the writer has ended before the program reads.
    HANDLE writer = nullptr;
    CreatePipe(&redirected, &writer, &inherited, 0);
    CloseHandle(writer);
  } else if (pseudo) {
    redirected = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherited, OPEN_EXISTING, 0, nullptr);
  }
  bool redirect = redirected != INVALID_HANDLE_VALUE;
  if (redirect) {
    HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherited, OPEN_EXISTING, 0, nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = redirected;
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, redirect, 0, nullptr, nullptr, &startup,
                      &started)) {
    WriteBytes(HostPath("exitcode"), "start-failed " + std::to_string(GetLastError()) + "\n");
    WriteBytes(HostPath("pid"), "0\n");
    return 2;
  }
  WriteBytes(HostPath("pid"), std::to_string(started.dwProcessId) + "\n");
  if (WaitForSingleObject(started.hProcess, 120000) != WAIT_OBJECT_0) {
    TerminateProcess(started.hProcess, 0xDEAD);
    WriteBytes(HostPath("exitcode"), "timeout\n");
    return 1;
  }
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  ConsoleStateText(consoleIn, consoleOut, after, sizeof after);
  WriteBytes(HostPath("console"), std::string("before ") + before + "\nafter " + after + "\n");
  WriteBytes(HostPath("exitcode"), std::to_string(code) + "\n");
  // The console stays, as a terminal's does after a program, until the driver has looked at it.
  Sleep(120000);
  return 0;
}

// ---- The driver.

// Taken at the start: attaching to a console replaces the process's standard handles.
HANDLE standardOutput = INVALID_HANDLE_VALUE;
bool outputIsConsole = false;

// A console 80 columns wide would cut a longer line anywhere, and one that fills the last column
// leaves an empty row after it: a line goes in rows of at most 79 columns, broken at blanks, each
// row after the first indented. A word longer than a row (a path) stays whole.
std::string Rows(const std::string& line) {
  const size_t columns = 79;
  const std::string indent = "    ";
  std::string rows, lead;
  size_t start = 0;
  while (start < line.size()) {
    size_t room = columns - lead.size();
    size_t cut = line.size();
    if (line.size() - start > room) {
      cut = line.rfind(' ', start + room);
      if (cut == std::string::npos || cut <= start) cut = line.find(' ', start + room);
      if (cut == std::string::npos) cut = line.size();
    }
    rows += lead + line.substr(start, cut - start) + "\r\n";
    start = line.find_first_not_of(' ', cut);
    if (start == std::string::npos) break;
    lead = indent;
  }
  return rows.empty() ? "\r\n" : rows;
}

// The driver leaves its own console for every look into a case's, so a line for the user goes
// back into it for the moment of writing.
void Say(const char* format, ...) {
  char formatted[8192];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(formatted, sizeof formatted, format, args);
  va_end(args);
  if (length < 0) return;
  if (length >= static_cast<int>(sizeof formatted)) length = sizeof formatted - 1;
  std::string text = Rows(std::string(formatted, static_cast<size_t>(length)));
  const char* line = text.c_str();
  length = static_cast<int>(text.size());
  DWORD written = 0;
  if (!outputIsConsole) {
    WriteFile(standardOutput, line, static_cast<DWORD>(length), &written, nullptr);
    return;
  }
  FreeConsole();
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  WriteConsoleA(output, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(output);
  FreeConsole();
}

BOOL WINAPI DriverCtrlHandler(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;  // typed for a program under test
}

bool HoldsPrograms(const std::string& folder) {
  return GetFileAttributesA((folder + "\\launcher.exe").c_str()) != INVALID_FILE_ATTRIBUTES &&
         GetFileAttributesA((folder + "\\hushbox.exe").c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Breadth first, in the order the folder lists its entries, leaving out the driver's own folder.
void FindPrograms(const std::string& folder, int depth, const std::string& own,
                  std::vector<std::string>* found) {
  if (folder != own && HoldsPrograms(folder)) found->push_back(folder);
  if (depth == 0) return;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = entry.cFileName;
    if (name != "." && name != ".." && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      FindPrograms(folder + "\\" + name, depth - 1, own, found);
    }
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

std::string FullPath(const char* path) {
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  std::string text = length > 0 && length < sizeof full ? full : path;
  while (text.size() > 3 && text.back() == '\\') text.pop_back();
  return text;
}

std::string FolderOf(const std::string& path) {
  return path.substr(0, path.find_last_of('\\'));
}

int Usage(const char* why) {
  Say("consoletest: %s", why);
  Say("usage: consoletest [--programs FOLDER] [--work FOLDER] [--host classic|pseudo] [--list] [CASE...]");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  DriverPath = self;
  if (argc == 3 && strcmp(argv[1], "--host") == 0) {
    snprintf(hostJob, sizeof hostJob, "%s", argv[2]);
    return HostMain();
  }
  DWORD mode = 0;
  standardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  outputIsConsole = GetConsoleMode(standardOutput, &mode) != FALSE;
  SetConsoleCtrlHandler(DriverCtrlHandler, TRUE);

  std::vector<const TestCase*> selected;
  std::vector<HostKind> hosts = {HostClassic, HostPseudo};
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--programs") == 0 && i + 1 < argc) {
      Programs = FullPath(argv[++i]);
    } else if (strcmp(argv[i], "--work") == 0 && i + 1 < argc) {
      WorkRoot = FullPath(argv[++i]);
    } else if (strcmp(argv[i], "--host") == 0 && i + 1 < argc) {
      const char* name = argv[++i];
      if (strcmp(name, HostName(HostClassic)) == 0) {
        hosts = {HostClassic};
      } else if (strcmp(name, HostName(HostPseudo)) == 0) {
        hosts = {HostPseudo};
      } else {
        return Usage((std::string("no host named ") + name + " (classic or pseudo)").c_str());
      }
    } else if (strcmp(argv[i], "--list") == 0) {
      for (int c = 0; c < CaseCount; ++c) Say("%s", Cases[c].name);
      return 0;
    } else {
      const TestCase* wanted = nullptr;
      for (int c = 0; c < CaseCount; ++c) {
        if (strcmp(Cases[c].name, argv[i]) == 0) wanted = &Cases[c];
      }
      if (wanted == nullptr)
        return Usage((std::string("no case named ") + argv[i] + " (--list names them)").c_str());
      selected.push_back(wanted);
    }
  }
  if (selected.empty()) {
    for (int c = 0; c < CaseCount; ++c) selected.push_back(&Cases[c]);
  }
  if (Programs.empty()) {
    std::string own = FolderOf(DriverPath);
    std::vector<std::string> found;
    FindPrograms(FolderOf(own), 2, own, &found);
    if (found.empty()) return Usage(("no folder with launcher.exe and hushbox.exe beside " + own).c_str());
    if (found.size() > 1)
      return Usage(("more than one release beside " + own + ": name one with --programs").c_str());
    Programs = found[0];
  }
  if (!HoldsPrograms(Programs))
    return Usage((Programs + " does not hold launcher.exe and hushbox.exe").c_str());
  if (GetFileAttributesA((FolderOf(DriverPath) + "\\testplayer.exe").c_str()) == INVALID_FILE_ATTRIBUTES) {
    return Usage("testplayer.exe is not beside consoletest.exe");
  }
  if (WorkRoot.empty()) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    WorkRoot = FullPath(temp) + "\\launcher-hushbox-tests";
  }
  CreateDirectoryA(WorkRoot.c_str(), nullptr);
  Say("programs: %s", Programs.c_str());

  int passed = 0, failed = 0, impossible = 0;
  for (const TestCase* test : selected) {
    for (HostKind kind : hosts) {
      Host = kind;
      DWORD start = GetTickCount();
      bool ok = test->run();
      Finish();
      bool notPossible = false;
      std::string why = TakeFailure(&notPossible);
      double seconds = (GetTickCount() - start) / 1000.0;
      std::string where =
          std::string(HostName(kind)) + ": " + (ConsoleClass().empty() ? "-" : ConsoleClass());
      if (ok && why.empty()) {
        passed++;
        Say("pass  %s  %s (%.1f s)", test->name, where.c_str(), seconds);
      } else if (notPossible) {
        impossible++;
        Say("not possible here  %s  %s: %s", test->name, where.c_str(), why.c_str());
      } else {
        failed++;
        Say("FAIL  %s  %s (%.1f s): %s", test->name, where.c_str(), seconds,
            why.empty() ? "(no reason given)" : why.c_str());
      }
    }
  }
  if (failed == 0) RemoveTree(WorkRoot);
  Say("%d passed, %d failed", passed, failed);
  if (failed > 0) return 1;
  return passed == 0 && impossible > 0 ? 77 : 0;
}
