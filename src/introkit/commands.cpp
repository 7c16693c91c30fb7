// introkit's commands: one row each, and the dispatch over them.
#include "introkit/kit.h"
#include "platform/cellwidth.h"

struct KitCommandRow {
  const char* name;
  const char* arguments;
  // One paragraph, broken to the console's width under the help column; {script} and
  // {settings} stand for the files' names.
  const char* help;
  int32_t (*run)(int32_t count, const char* const* arguments, Text& out, Text& message);
  bool printsData = false;  // what it prints goes into a file byte for byte, so lines stay whole
};

static const KitCommandRow Commands[] = {
    {"scramble", "LINE",
     "prints the stored (scrambled) form of the settings line LINE, to be added to {settings} (quote "
     "LINE when it holds blanks)",
     ScrambleCommand, true},
    {"calibrate", "PACE CHARS_PER_SECOND",
     "measures this machine's busy-wait pauses and prints the second line of {script} that makes text "
     "under the pace line PACE (a whole number from 1) appear at CHARS_PER_SECOND characters per second",
     CalibrateCommand},
    {"check", "[SCRIPT]",
     "tells what a run will do with the intro script SCRIPT ({script} when none is given): pace, "
     "calibration, text lines, duration here, lost pauses and errors",
     CheckCommand},
    {"show", "[SCRIPT]",
     "shows the intro from SCRIPT ({script} when none is given) as a run shows it, with no media, "
     "and leaves the file as it is",
     ShowCommand},
    {"settings", "[FILE]",
     "shows which lines of the settings file FILE ({settings} when none is given) set the players' "
     "paths, and the lines that look meant but do not count",
     SettingsCommand},
    {"plan", "launcher|hushbox TAIL",
     "tells what a run of launcher or hushbox with the command tail TAIL would do in this folder, "
     "starting nothing and changing no file: the file it names, the player and its command line, "
     "the companion, the script; exit code 1 when nothing would play",
     PlanCommand},
};

static const int32_t HelpColumn = 13;
static const int32_t QuotedLimit = 100;
static const int32_t ContinuationIndent = 2;

// A text is shown as the console output shows it: characters where it is valid UTF-8, else
// bytes, each the console's glyph for it.
static TextEncoding ShownEncoding(const Text& text) {
  return IsUtf8(text.Bytes(), text.Size()) ? Utf8Encoding : OemEncoding;
}

// The character or byte at `at`, moving `at` past it; its console cells.
static int32_t NextShown(const Text& text, TextEncoding encoding, size_t& at) {
  if (encoding == OemEncoding) {
    ++at;
    return 1;
  }
  return IsFullWidth(NextCharacter(text, at)) ? 2 : 1;
}

// The limit counts whole characters, so a cut never splits one.
Text Quoted(const Text& text) {
  TextEncoding encoding = ShownEncoding(text);
  Text shown("\"");
  size_t at = 0;
  for (int32_t count = 0; at < text.Size() && count < QuotedLimit; ++count) {
    size_t start = at;
    NextShown(text, encoding, at);
    unsigned char code = (unsigned char)text.At(start);
    if (code < 32 || code == 127) {
      shown.Append('<');
      shown += DigitsOf((uint64_t)code);
      shown.Append('>');
    } else {
      shown.Append(text.Bytes() + start, at - start);
    }
  }
  if (at < text.Size()) Say(shown, "...");
  shown.Append('"');
  return shown;
}

// ---- Lines that fit the console.

Text FittedLine(const Text& line, int32_t indent) {
  // Past the indent a row must hold a full-width character, or no row would take it.
  if (indent > KitColumns - 2) indent = KitColumns - 2;
  TextEncoding encoding = ShownEncoding(line);
  Text fitted;
  Text rest = line;
  while (CellCount(rest, encoding) > KitColumns) {
    // The last blank that leaves at most KitColumns cells before it, past the indent; a run of
    // characters without one is cut after the last whole character that fits the row.
    size_t blank = 0, whole = 0;
    int32_t cells = 0;
    for (size_t at = 0; at < rest.Size();) {
      if (rest.At(at) == ' ' && cells > indent) blank = at;
      size_t next = at;
      int32_t width = NextShown(rest, encoding, next);
      if (cells + width > KitColumns) break;
      cells += width;
      whole = at = next;
    }
    if (blank) {
      fitted += TrimRight(Mid(rest, 1, (int32_t)blank));
      rest = TrimLeft(Mid(rest, (int32_t)blank + 2));
    } else {
      fitted += Mid(rest, 1, (int32_t)whole);
      rest = Mid(rest, (int32_t)whole + 1);
    }
    Say(fitted, "\r\n");
    Text continued;
    for (int32_t i = 0; i < indent; ++i) continued.Append(' ');
    rest = continued + rest;
  }
  return fitted + rest;
}

Text Fitted(const Text& text) {
  Text fitted;
  int32_t start = 1;
  for (;;) {
    int32_t end = Find(start, text, Text("\r\n"));
    fitted += FittedLine(Mid(text, start, end ? end - start : -1), ContinuationIndent);
    if (!end) break;
    Say(fitted, "\r\n");
    start = end + 2;
  }
  return fitted;
}

// ---- What a report found.

static void SayFinding(Findings& findings, const char* kind, int32_t& count, const Text& text) {
  Say(findings.lines, kind);
  findings.lines += text;
  Say(findings.lines, "\r\n");
  ++count;
}

void SayError(Findings& findings, const Text& text) {
  SayFinding(findings, "Error: ", findings.errors, text);
}

void SayWarning(Findings& findings, const Text& text) {
  SayFinding(findings, "Warning: ", findings.warnings, text);
}

void SayNote(Findings& findings, const Text& text) {
  SayFinding(findings, "Note: ", findings.notes, text);
}

Text CountOf(int32_t count, const char* one, const char* more) {
  return DigitsOf((uint64_t)count) + Text(" ") + Text(count == 1 ? one : more);
}

static const int32_t ListedLines = 10;

void AddLine(LineList& list, int32_t line) {
  if (list.count < ListedLines) {
    if (list.count) Say(list.numbers, ", ");
    list.numbers += DigitsOf((uint64_t)line);
  }
  ++list.count;
}

Text Listed(const LineList& list) {
  Text text(list.count == 1 ? "line " : "lines ");
  text += list.numbers;
  if (list.count > ListedLines) {
    Say(text, " and ");
    text += DigitsOf((uint64_t)(list.count - ListedLines));
    Say(text, " more");
  }
  return text;
}

// ---- Help and dispatch.

static Text Replaced(const Text& text, const Text& what, const Text& with) {
  Text result;
  int32_t start = 1;
  for (int32_t found; (found = Find(start, text, what)) != 0; start = found + Length(what))
    result += Mid(text, start, found - start) + with;
  return result + Mid(text, start);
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
    Text help = Replaced(Text(row.help), Text("{script}"), Quoted(Text(ScriptName)));
    help = Replaced(help, Text("{settings}"), Quoted(Text(SettingsFile)));
    Text name = Text("  ") + Text(row.name);
    while (Length(name) < HelpColumn) name.Append(' ');
    usage += FittedLine(name + help, HelpColumn);
    Say(usage, "\r\n");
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
    if (!row.printsData) out = Fitted(out);
    message = Fitted(message);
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
  message = Fitted(message) + KitUsageText();
  return KitUsage;
}
