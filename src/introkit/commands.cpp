// introkit's commands: one row each, and the dispatch over them.
#include "introkit/kit.h"

struct KitCommandRow {
  const char* name;
  const char* arguments;
  const char* help;  // continuation lines are indented to the help column
  int32_t (*run)(int32_t count, const char* const* arguments, Text& out, Text& message);
};

static const KitCommandRow Commands[] = {
    {"scramble", "LINE",
     "prints the stored (scrambled) form of the settings line LINE, to be added to\r\n"
     "\"..\\orv.cnf\" (quote LINE when it holds blanks)",
     ScrambleCommand},
    {"calibrate", "PACE CHARS_PER_SECOND",
     "measures this machine's busy-wait pauses and prints the second line of \"match.tmp\"\r\n"
     "that makes text under the pace line PACE (a whole number from 1) appear at\r\n"
     "CHARS_PER_SECOND characters per second",
     CalibrateCommand},
    {"check", "[SCRIPT]",
     "tells what a run will do with the intro script SCRIPT (\"match.tmp\" when none is\r\n"
     "given): pace, calibration, text lines, duration here, lost pauses and errors",
     CheckCommand},
    {"show", "[SCRIPT]",
     "shows the intro from SCRIPT (\"match.tmp\" when none is given) as a\r\n"
     "run shows it, with no media, and leaves the file as it is",
     ShowCommand},
    {"settings", "[FILE]",
     "shows which lines of the settings file FILE (\"..\\orv.cnf\" when none is given) set\r\n"
     "RealPlayerPath and WinAmpPath, and the lines that look meant but do not count",
     SettingsCommand},
};

static const int32_t HelpColumn = 13;
static const int32_t QuotedLimit = 100;

Text Quoted(const Text& text) {
  Text shown("\"");
  int32_t length = Length(text);
  for (int32_t i = 1; i <= length && i <= QuotedLimit; ++i) {
    int32_t code = CodeAt(text, i);
    if (code < 32 || code == 127) {
      shown.Append('<');
      shown += DigitsOf((uint64_t)code);
      shown.Append('>');
    } else {
      shown.Append((char)code);
    }
  }
  if (length > QuotedLimit) Say(shown, "...");
  shown.Append('"');
  return shown;
}

Text KitUsageText() {
  Text usage;
  for (const KitCommandRow& row : Commands) {
    Say(usage, &row == Commands ? "usage: introkit " : "       introkit ");
    Say(usage, row.name);
    Say(usage, " ");
    Say(usage, row.arguments);
    Say(usage, "\r\n");
  }
  for (const KitCommandRow& row : Commands) {
    Text help(row.help);
    Text name = Text("  ") + Text(row.name);
    while (Length(name) < HelpColumn) name.Append(' ');
    usage += name;
    int32_t start = 1;
    for (;;) {
      int32_t end = Find(start, help, Text("\r\n"));
      usage += Mid(help, start, end ? end - start : -1);
      Say(usage, "\r\n");
      if (!end) break;
      start = end + 2;
      for (int32_t i = 0; i < HelpColumn; ++i) usage.Append(' ');
    }
  }
  return usage;
}

int32_t RunKit(int32_t count, const char* const* arguments, Text& out, Text& message) {
  out.Clear();
  message.Clear();
  Text command = count >= 2 ? Text(arguments[1]) : Text();
  if (command == Text("-h") || command == Text("--help") || command == Text("/?") ||
      command == Text("help")) {
    out = KitUsageText();
    return KitDone;
  }
  for (const KitCommandRow& row : Commands) {
    if (command != Text(row.name)) continue;
    int32_t code = row.run(count - 2, arguments + 2, out, message);
    if (code == KitUsage) message += KitUsageText();
    return code;
  }
  if (command.Empty()) {
    Say(message, "introkit: no command given.\r\n");
  } else {
    Say(message, "introkit: unknown command \"");
    message += command;
    Say(message, "\".\r\n");
  }
  message += KitUsageText();
  return KitUsage;
}
