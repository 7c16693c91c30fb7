// One line appended to a tool's log file, opened and closed for each line so
// that a test reads every line as soon as it is written, even after a crash.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>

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
