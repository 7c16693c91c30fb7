// Pieces shared by the test tools.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

// One line appended to a tool's log file, opened and closed for each line so
// that a test reads every line as soon as it is written, even after a crash.

inline void AppendLogLine(const char* path, const char* format, va_list args) {
  char line[1024];
  int length = vsnprintf(line, sizeof line - 1, format, args);
  if (length < 0) return;
  if (length > static_cast<int>(sizeof line) - 2) length = sizeof line - 2;
  line[length++] = '\n';
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
}

// A plain window class: arrow cursor, window-coloured background.
inline void RegisterPlainClass(HINSTANCE instance, WNDPROC procedure, const char* name) {
  WNDCLASSA windowClass;
  memset(&windowClass, 0, sizeof windowClass);
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = name;
  RegisterClassA(&windowClass);
}

// Written beside the target and moved over it, so a reader never sees half a file.
inline void WriteWholeFile(const char* path, const char* text) {
  char temp[MAX_PATH];
  snprintf(temp, sizeof temp, "%s.tmp", path);
  HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  CloseHandle(file);
  MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING);
}

// Each line of a tool's config file as a word and the rest after its first blank (null when
// the line has no blank).
inline void ForEachConfigLine(const char* path, void (*take)(const char* word, char* rest)) {
  FILE* config = fopen(path, "r");
  if (config == nullptr) return;
  char line[512];
  while (fgets(line, sizeof line, config) != nullptr) {
    line[strcspn(line, "\r\n")] = 0;
    char* rest = strchr(line, ' ');
    if (rest != nullptr) *rest++ = 0;
    take(line, rest);
  }
  fclose(config);
}

// ---- The job folder of runexe and ptyterm: the files through which a test drives a program.

inline char JobDir[MAX_PATH];

inline void JobPath(char* out, const char* name) {
  snprintf(out, MAX_PATH, "%s\\%s", JobDir, name);
}

inline void WriteJobFile(const char* name, const char* text) {
  char path[MAX_PATH];
  JobPath(path, name);
  WriteWholeFile(path, text);
}

// The started program's id, then its end: the exit code in decimal, or "timeout" once it was
// killed for running past its limit, or "start-failed ERROR" when it did not start.
inline void WritePid(DWORD pid) {
  char text[32];
  snprintf(text, sizeof text, "%lu\n", pid);
  WriteJobFile("pid", text);
}

inline void WriteStartFailed() {
  char text[64];
  snprintf(text, sizeof text, "start-failed %lu\n", GetLastError());
  WriteJobFile("exitcode", text);
}

inline void WriteExitCode(bool timedOut, DWORD code) {
  char text[32];
  if (timedOut) {
    snprintf(text, sizeof text, "timeout\n");
  } else {
    snprintf(text, sizeof text, "%lu\n", code);
  }
  WriteJobFile("exitcode", text);
}

// The console's input mode, output mode and text attribute, in hex: what a program borrows from
// its console and should leave as it found it.
inline void ConsoleStateText(HANDLE input, HANDLE output, char* out, size_t room) {
  DWORD inputMode = 0, outputMode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  memset(&info, 0, sizeof info);
  GetConsoleMode(input, &inputMode);
  GetConsoleMode(output, &outputMode);
  GetConsoleScreenBufferInfo(output, &info);
  snprintf(out, room, "0x%lx 0x%lx 0x%x", inputMode, outputMode, info.wAttributes);
}
