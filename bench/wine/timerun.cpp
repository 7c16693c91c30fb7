// timerun JOBFILE OUTFILE
//
// Times whole runs of console programs in this console. JOBFILE holds one case a line, its fields
// separated by "|":
//   name|key|source|target|folder|command line
// key     empty, or "CHAR,SCAN" (decimal): a press and release queued in the console input before
//         the start, so that a program which waits for a key ends without anyone at the keyboard;
//         or "CHAR,SCAN@MS": written into the console input MS ms after the start instead, once
//         the program waits for it, and the time runs from that write to the end of the process
// source  empty, or a file copied over target before each run (a script the run consumes)
// folder  the working folder of the run
// Lines "rounds N" (default 5) and "limit MS" (default 120000, the bound of each run) may come
// first. Rounds go through every case in turn, so a drift of the machine's speed falls on all
// cases alike.
// OUTFILE gets one line a run: "name seconds exitcode", and "done" at the end; the time runs from
// just before CreateProcessA to the end of the process.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int MaxCases = 32;

struct Case {
  char* name;
  char* key;
  char* source;
  char* target;
  char* folder;
  char* command;
};

char* NextField(char** cursor) {
  char* start = *cursor;
  char* bar = strchr(start, '|');
  if (bar) {
    *bar = 0;
    *cursor = bar + 1;
  } else {
    *cursor = start + strlen(start);
  }
  return start;
}

// The delay of a key written after the start, 0 for one queued before it.
DWORD KeyDelay(const char* key) {
  const char* at = strchr(key, '@');
  return at ? static_cast<DWORD>(strtoul(at + 1, nullptr, 10)) : 0;
}

void WriteKey(HANDLE input, const char* key) {
  if (!*key) return;
  unsigned ch = 0, scan = 0;
  if (sscanf(key, "%u,%u", &ch, &scan) != 2) return;
  INPUT_RECORD records[2];
  memset(records, 0, sizeof records);
  for (int i = 0; i < 2; i++) {
    records[i].EventType = KEY_EVENT;
    records[i].Event.KeyEvent.bKeyDown = i == 0;
    records[i].Event.KeyEvent.wRepeatCount = 1;
    records[i].Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(scan);
    records[i].Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(MapVirtualKeyA(scan, MAPVK_VSC_TO_VK));
    records[i].Event.KeyEvent.uChar.AsciiChar = static_cast<CHAR>(ch);
  }
  DWORD written = 0;
  WriteConsoleInputA(input, records, 2, &written);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: timerun JOBFILE OUTFILE\n");
    return 2;
  }
  FILE* job = fopen(argv[1], "rb");
  if (!job) {
    fprintf(stderr, "timerun: cannot read %s\n", argv[1]);
    return 2;
  }
  static char lines[MaxCases][4096];
  Case cases[MaxCases];
  int count = 0, rounds = 5;
  DWORD limitMs = 120000;
  while (count < MaxCases && fgets(lines[count], sizeof lines[count], job)) {
    char* line = lines[count];
    line[strcspn(line, "\r\n")] = 0;
    if (!*line) continue;
    if (strncmp(line, "rounds ", 7) == 0) {
      rounds = atoi(line + 7);
      continue;
    }
    if (strncmp(line, "limit ", 6) == 0) {
      limitMs = static_cast<DWORD>(strtoul(line + 6, nullptr, 10));
      continue;
    }
    char* cursor = line;
    Case& c = cases[count];
    c.name = NextField(&cursor);
    c.key = NextField(&cursor);
    c.source = NextField(&cursor);
    c.target = NextField(&cursor);
    c.folder = NextField(&cursor);
    c.command = cursor;
    count++;
  }
  fclose(job);

  FILE* out = fopen(argv[2], "wb");
  if (!out) {
    fprintf(stderr, "timerun: cannot write %s\n", argv[2]);
    return 2;
  }
  HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  for (int round = 0; round < rounds; round++) {
    for (int i = 0; i < count; i++) {
      Case& c = cases[i];
      if (*c.source && !CopyFileA(c.source, c.target, FALSE)) {
        fprintf(out, "%s copy-failed %lu\n", c.name, GetLastError());
        continue;
      }
      FlushConsoleInputBuffer(input);
      DWORD delay = KeyDelay(c.key);
      if (!delay) WriteKey(input, c.key);
      static char command[4096];
      snprintf(command, sizeof command, "%s", c.command);  // CreateProcessA may write into it
      STARTUPINFOA startup;
      memset(&startup, 0, sizeof startup);
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process;
      memset(&process, 0, sizeof process);
      LARGE_INTEGER start, end;
      QueryPerformanceCounter(&start);
      if (!CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr,
                          *c.folder ? c.folder : nullptr, &startup, &process)) {
        fprintf(out, "%s start-failed %lu\n", c.name, GetLastError());
        continue;
      }
      DWORD waited = WAIT_TIMEOUT;
      if (delay) {
        waited = WaitForSingleObject(process.hProcess, delay);
        if (waited == WAIT_TIMEOUT) {
          QueryPerformanceCounter(&start);
          WriteKey(input, c.key);
        } else {
          waited = WAIT_FAILED;  // it ended before its key: no figure
        }
      }
      if (waited == WAIT_TIMEOUT) waited = WaitForSingleObject(process.hProcess, limitMs);
      QueryPerformanceCounter(&end);
      DWORD code = 0;
      if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 0xDEAD);
        WaitForSingleObject(process.hProcess, 5000);
        fprintf(out, "%s %s 0\n", c.name, waited == WAIT_FAILED ? "early" : "timeout");
      } else {
        GetExitCodeProcess(process.hProcess, &code);
        fprintf(out, "%s %.6f %lu\n", c.name,
                static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart),
                code);
      }
      fflush(out);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  fprintf(out, "done\n");
  fclose(out);
  return 0;
}
