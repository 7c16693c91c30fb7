// Start-up and end of both programs, and the command tail.
#include "services/services.h"

static Text Tail;

// A quoted name without its closing quote leaves an empty tail rather than reading on.
const char* TailStart(const char* line) {
  if (!line) return "";
  const unsigned char* p = (const unsigned char*)line;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (!*p) return (const char*)p;
    ++p;
  } else if (*p != ' ') {
    while (*p > 32) ++p;
  }
  while (*p == ' ') ++p;
  return (const char*)p;
}

void StartUp(ConsoleUse use) {
  // The process heap holds every text of the run; without it nothing can run.
  if (!GetProcessHeap()) ExitProcess(255);
  PrepareConsole(use);
  // The wide command line holds every name as written, whatever the code page; its UTF-8 is what
  // the narrow one gives under the UTF-8 code page, so every rule of the tail sees those bytes.
  Text line = Utf8FromWide(GetCommandLineW());
  Tail = Text(TailStart(line.Bytes()));
  ResetTextFiles();
  SetNumericEnvironment();
}

Text CommandTail() {
  return Tail;
}

// Redirected ("> usage.txt", "| more"), a line goes there with CR LF, as the
// usage of Windows' own programs does; on a console it goes to the cells. cmd
// leaves the blank before the redirection in the tail, hence the blanks rule.
static void ShowUsageLine(const Text& line) {
  Text ended = line;
  ended += Text("\r\n");
  if (WriteWhenRedirected(STD_OUTPUT_HANDLE, ended)) return;
  PrintText(line);
  NewLine();
}

// "/?" names no file on Windows, so a tail of exactly that is a question, not
// a run: a first try of it must not consume the script or start a player.
// Blanks after it, as a batch line can leave them, name no file either.
bool AsksForUsage(const Text& tail) {
  return TrimRight(tail) == Text("/?");
}

bool ShowUsageWhenAsked(const char* usage) {
  if (!AsksForUsage(Tail)) return false;
  const char* line = usage;
  while (*line) {
    const char* end = line;
    while (*end && *end != '\n') ++end;
    ShowUsageLine(Text(line, (size_t)(end - line)));
    line = *end ? end + 1 : end;
  }
  ShowUsageLine("More in README.txt, beside the programs.");
  return true;
}

void EndProcess(int32_t exitCode) {
  RestoreConsole();
  Tail.Release();
  ExitProcess((UINT)exitCode);
}
