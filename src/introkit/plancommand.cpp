// introkit plan launcher|hushbox TAIL: what a run of that program with that tail would do in
// the current folder, asked of the programs' own rules. It starts nothing, opens no media and
// changes no file: the settings file is read only where it exists.
#include "introkit/kit.h"
#include "mplayer/mplayer.h"
#include "shared/mci.h"

namespace {

// The names of a device, which the file system opens in place of any file of that name.
const char* const DeviceNames[] = {"con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4",
                                   "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                   "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

// Why the run would play nothing, each cause as the closing line gives it; empty while it plays.
Text Causes;

void NothingPlays(const char* cause) {
  if (!Causes.Empty()) Causes += Text("; ");
  Causes += Text(cause);
}

Text Number(int32_t value) {
  return DigitsOf((uint64_t)value);
}

// A text as Quoted shows it (a control byte as its code in angle brackets), but whole, without
// the quotes: a plan's paths and command line are worth nothing cut. Quoted takes it in pieces
// shorter than its limit, each ending before a character's continuation byte.
Text Shown(const Text& text) {
  const size_t piece = 64;
  Text shown;
  for (size_t at = 0; at < text.Size();) {
    size_t end = at + piece < text.Size() ? at + piece : text.Size();
    while (end < text.Size() && end > at + 1 && (text.At(end) & 0xC0) == 0x80) --end;
    Text quoted = Quoted(Text(text.Bytes() + at, end - at));
    shown += Mid(quoted, 2, Length(quoted) - 2);
    at = end;
  }
  return shown;
}

Text InQuotes(const Text& text) {
  return Text("\"") + Shown(text) + Text("\"");
}

void SayLine(Text& out, const Text& line) {
  out += line;
  Say(out, "\r\n");
}

// The position after the last folder separator, 1 for a name without a folder.
int32_t NameStart(const Text& path) {
  int32_t start = 1;
  for (int32_t i = 1; i <= Length(path); ++i)
    if (CodeAt(path, i) == '\\' || CodeAt(path, i) == '/' || (i == 2 && CodeAt(path, i) == ':'))
      start = i + 1;
  return start;
}

// The folder a path names its file in, "." for none.
Text FolderOf(const Text& path) {
  int32_t start = NameStart(path);
  if (start == 1) return Text(".");
  if (start == 2 || (start == 4 && CodeAt(path, 2) == ':')) return Mid(path, 1, start - 1);
  return Mid(path, 1, start - 2);
}

bool IsDeviceName(const Text& path) {
  Text base = Lower(Mid(path, NameStart(path)));
  int32_t dot = Find(1, base, ".");
  if (dot) base = Mid(base, 1, dot - 1);
  base = TrimRight(base);
  for (const char* device : DeviceNames)
    if (base == Text(device)) return true;
  return false;
}

// ---- The media file.

// Whether the file that the run hands on exists; says what it is when it does not.
bool MediaLine(const Text& name, Text& out) {
  Text line = Text("Media file: ") + InQuotes(name);
  bool found = false;
  if (name.Empty()) {
    line = Text("Media file: none, the tail is empty.");
    NothingPlays("the tail names no file");
  } else if (IsDeviceName(name)) {
    line += Text(" is a device name, not a file.");
    NothingPlays("the name is a device's");
  } else if (IsFolder(name)) {
    line += Text(" is a folder, not a file.");
    NothingPlays("the name is a folder's");
  } else if (IsFile(name)) {
    line += Text(" exists.");
    found = true;
  } else if (Length(name) >= MAX_PATH) {
    line += Text(" is a path of ") + Number(Length(name)) + Text(" characters and has no short name here.");
    NothingPlays("the path is too long to open");
  } else {
    line += Text(" does not exist.");
    NothingPlays("no such file");
  }
  SayLine(out, line);
  return found;
}

// A name as cmd gives it when it read a UTF-8 batch file in the console's code page: its bytes,
// turned back into that page, are UTF-8 by the rule that decides a script's encoding, and the
// name so read exists, or its folder does. The name as written then, else the empty text.
Text WrittenAsUtf8(const Text& name) {
  UINT console = GetConsoleCP();
  if (name.Empty() || console == 0 || console == CP_UTF8) return Text();
  int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.Bytes(), (int)name.Size(), nullptr, 0);
  if (count <= 0) return Text();
  WCHAR* wide = (WCHAR*)Scratch((int64_t)count * (int64_t)sizeof(WCHAR));
  if (!wide) return Text();
  Text written;
  char* bytes = (char*)Scratch((int64_t)count * 4);
  if (bytes && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.Bytes(), (int)name.Size(), wide,
                                   count) == count) {
    BOOL lost = FALSE;
    int size = WideCharToMultiByte(console, 0, wide, count, bytes, count * 4, nullptr, &lost);
    if (size > 0 && !lost && EncodingOf(bytes, (size_t)size).encoding == Utf8Encoding)
      written = Text(bytes, (size_t)size);
  }
  FreeScratch(bytes);
  FreeScratch(wide);
  if (written.Empty()) return Text();
  return IsFile(written) || IsFolder(FolderOf(written)) ? written : Text();
}

void SayMojibake(const Text& name, const Text& written, Text& out) {
  SayLine(out, Text("Note: ") + InQuotes(name) + Text(" looks like the UTF-8 name ") + InQuotes(written) +
                   Text(" read in code page ") + Number((int32_t)GetConsoleCP()) +
                   Text(": the batch file was saved as UTF-8, and cmd reads it in the console's code "
                        "page. As the batch file's first line, this passes the name as written:"));
  SayLine(out, Text("  chcp 65001 >nul"));
}

// The media line, and the note on a UTF-8 batch file where the name is missing.
void MediaFound(const Text& name, Text& out) {
  if (MediaLine(name, out)) return;
  Text written = WrittenAsUtf8(name);
  if (!written.Empty()) SayMojibake(name, written, out);
}

// ---- What the wave call and MCI get.

// A name that differs from the tail because the call needs it so.
void SayChangedName(const char* call, const Text& tail, const Text& name, Text& out) {
  if (name == tail) return;
  if (Length(tail) >= MAX_PATH && Length(name) < MAX_PATH)
    SayLine(out, Text(call) + Text(" gets the short name ") + InQuotes(name) + Text(" of the ") +
                     Number(Length(tail)) + Text("-character path."));
  else
    SayLine(out, Text(call) + Text(" gets ") + InQuotes(name) +
                     Text(", without the blanks and dots at its end, which the file system drops."));
}

void WaveBranch(const Text& tail, const char* program, Text& out) {
  SayLine(out, Text("Branch: \".wav\" at character ") + Number(WaveMarkAt(tail)) + Text(" of the tail, so ") +
                   Text(program) + Text(" plays it itself through the wave-sound call."));
  Text name = WaveName(tail);
  SayChangedName("The wave-sound call", tail, name, out);
  MediaFound(name, out);
}

void MciBranch(const Text& tail, Text& out) {
  Text name = MciName(tail);
  SayLine(out, Text("Branch: no \".wav\" in the tail, so hushbox plays it through MCI."));
  SayChangedName("MCI", tail, name, out);
  if (OpensByElement(name))
    SayLine(out, Text("The name holds \"!\", which MCI's command strings take for the end of a device "
                      "name: it is opened by the open command's structure, under the alias ") +
                     InQuotes(MciTarget(name)) + Text("."));
  else
    SayLine(out, Text("MCI command: ") + InQuotes(Text("open ") + MciTarget(name)) + Text("."));
  Text extension = Mid(name, NameStart(name));
  int32_t dot = 0;
  for (int32_t at = Find(1, extension, "."); at; at = Find(at + 1, extension, ".")) dot = at;
  if (dot) {
    SayLine(out, Text("MCI picks its device by the extension ") + InQuotes(Mid(extension, dot)) + Text("."));
  } else {
    SayLine(out, Text("The name has no extension, by which MCI would pick its device."));
    NothingPlays("MCI finds no device without an extension");
  }
  MediaFound(name, out);
}

// ---- launcher's players.

// The folder of launcher.exe: introkit is kept beside it.
Text ProgramFolder() {
  char path[MAX_PATH + 1] = "";
  DWORD size = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (size == 0 || size >= MAX_PATH) return Text();
  return FolderOf(Text(path, size));
}

// Where the process start finds the companion: beside launcher.exe, the current folder being
// left out. Its name is the first word of the default command.
void CompanionLine(Text& out) {
  Text command(DefaultCommand);
  Text program = Mid(command, 1, Find(1, command, " ") - 1) + Text(".exe");
  Text folder = ProgramFolder();
  Text path = folder + Text("\\") + program;
  if (!folder.Empty() && IsFile(path)) {
    SayLine(out, Text("Companion: found beside launcher.exe, ") + InQuotes(path) + Text("."));
    return;
  }
  SayLine(out, Text("Companion: ") + InQuotes(program) + Text(" is missing beside launcher.exe, in ") +
                   InQuotes(folder) + Text(": the start fails. Put it back there."));
  NothingPlays("the companion is missing");
}

// The program that the process start takes from a configured path: the path in its quotes, or
// unquoted the first run up to a blank that names a file (a folder with a blank is tried piece
// by piece); empty when none does. A name without a folder is looked for beside launcher.exe.
Text ProgramFound(const Text& configured) {
  Text path = configured;
  if (CodeAt(path, 1) == '"') {
    int32_t close = Find(2, path, "\"");
    path = close ? Mid(path, 2, close - 2) : Mid(path, 2);
  }
  if (NameStart(path) == 1 && !path.Empty()) path = ProgramFolder() + Text("\\") + path;
  if (NamesProgram(path)) return path;
  for (int32_t blank = Find(1, path, " "); blank; blank = Find(blank + 1, path, " "))
    if (NamesProgram(Mid(path, 1, blank - 1))) return Mid(path, 1, blank - 1);
  return Text();
}

const char* ShowText(UINT show) {
  return show == SW_MINIMIZE ? "minimized (6)" : "as the program's default (10)";
}

// The settings line, the program and the command line for a tail.
void PlayerLines(const Text& tail, const PlayerRow* row, Text& out) {
  Text configured;
  if (row) {
    int32_t line = 0;
    Text key(row->settingsKey);
    if (!IsFile(SettingsFile)) {
      SayLine(out, Text("Settings: ") + InQuotes(SettingsFile) +
                       Text(" is missing; a run creates it empty, finds no ") + key +
                       Text(" and starts the companion."));
    } else {
      configured = FindSetting(SettingsFile, key, &line);
      if (configured.Empty())
        SayLine(out, Text("Settings: no line of ") + InQuotes(SettingsFile) + Text(" sets ") + key +
                         Text(" to a path, so the companion plays the file."));
      else
        SayLine(out, Text("Settings: line ") + Number(line) + Text(" of ") + InQuotes(SettingsFile) +
                         Text(" sets ") + key + Text(" to ") + InQuotes(configured) + Text("."));
    }
  }
  PlayerStart start = PlayerCommand(tail, row, configured);
  // A configured player gets the tail in its command line; the companion opens the name it takes
  // from its own tail.
  Text media =
      configured.Empty() ? CompanionMediaName(Text(TailStart(start.commandLine.Bytes()))) : Unquoted(tail);
  MediaFound(media, out);
  Text program = configured.Empty() ? Text() : ProgramFound(configured);
  if (!configured.Empty()) {
    if (program.Empty()) {
      SayLine(out, Text("Program: ") + InQuotes(configured) +
                       Text(" names no program, as written or with \".exe\": the start fails."));
      NothingPlays("no program at the configured path");
    } else {
      SayLine(out, Text("Program: ") + InQuotes(program) + Text(" exists."));
    }
    if (PlayerProgram(configured) != configured)
      SayLine(out, Text("The path holds a blank, so launcher puts it in double quotes."));
  } else {
    CompanionLine(out);
  }
  if (start.fileQuoted) SayLine(out, Text("The tail goes in double quotes, as this player takes it."));
  SayLine(out, Text("Command line: ") + Shown(start.commandLine));
  SayLine(out, Text("Window: shown ") + Text(ShowText(start.show)) + Text("."));
  if (start.watched) {
    Text marker = Lower(Text(row->titleMarker));
    if (!program.Empty())
      SayLine(out, Text("Watch: launcher waits up to ") + Number(PlayerWatchSeconds) +
                       Text(" s for a window whose title holds ") + InQuotes(marker) + Text("."));
    else
      SayLine(out, Text("Watch: with no player started, no window titled ") + InQuotes(marker) +
                       Text(" comes: the console stays blank for about ") + Number(PlayerWatchSeconds) +
                       Text(" seconds before the intro."));
  } else if (row) {
    SayLine(out, Text("Watch: none, the program part holds \"mplayer\"."));
  }
  if (row) {
    Text closes = Text("Close: after the intro, launcher asks the first window whose title holds ") +
                  InQuotes(Lower(Text(row->titleMarker))) + Text(" to close");
    if (row->secondMarker)
      closes += Text(", then the first with ") + InQuotes(Lower(Text(row->secondMarker)));
    SayLine(out, closes + Text("."));
  }
}

void LauncherPlan(const Text& tail, Text& out) {
  if (WaveMarkAt(tail) != 0) {
    WaveBranch(tail, "launcher", out);
    return;
  }
  const char* extension = nullptr;
  const PlayerRow* row = ChoosePlayer(Lower(tail), &extension);
  if (row) {
    SayLine(out, Text("Player: the row of ") + Text(row->settingsKey) + Text(", for ") + InQuotes(extension) +
                     Text(" at character ") + Number(Find(1, Lower(tail), extension)) +
                     Text(" of the tail (anywhere in it counts)."));
  } else {
    Text extensions;
    for (const PlayerRow& each : PlayerTable)
      for (const char* one : each.extensions)
        if (one) extensions += (extensions.Empty() ? Text() : Text(", ")) + InQuotes(one);
    SayLine(out, Text("Player: the companion, as the tail holds none of ") + extensions + Text("."));
  }
  PlayerLines(tail, row, out);
}

// ---- The script.

void ScriptLine(Text& out) {
  ScriptFacts facts = ReadScript(Text(ScriptName));
  Text line = Text("Script: ") + InQuotes(ScriptName);
  if (!facts.opened) {
    SayLine(out, line + Text(" is missing or cannot be read: the run shows no text and waits for a key."));
    return;
  }
  if (ScriptConsumed(facts)) {
    SayLine(out, line + Text(" holds only a row number, a run consumed it: the run shows no text and "
                             "waits for a key. Copy the script in again."));
    return;
  }
  Findings findings;
  ScriptWarnings(facts, findings);
  ScriptErrors(facts, findings);
  if (findings.errors) {
    SayLine(out, line + Text(" holds ") + CountOf(findings.errors, "error", "errors") +
                     Text(" (introkit check tells them); the run rewrites it."));
    return;
  }
  int32_t textLines = facts.lines - 2;
  line += Text(" is sound: ") + CountOf(textLines, "text line", "text lines");
  long double rate = facts.iterations > 0 ? MeasureBusyRate(CheckRuns) : 0;
  if (facts.iterations <= 0)
    line += Text(", shown at once");
  else if (rate > 0)
    line += Text(", about ") + RealText(facts.iterations / rate, 2) + Text(" s of pauses here");
  SayLine(out, line + Text("; the run rewrites it with the cursor's row."));
}

}  // namespace

int32_t PlanCommand(int32_t count, const char* const* arguments, Text& out, Text& message) {
  Text program = count >= 1 ? Lower(Text(arguments[0])) : Text();
  bool launcher = program == Text("launcher");
  if (!launcher && program != Text("hushbox")) {
    Say(message, "introkit: plan takes the program, launcher or hushbox, and its tail.\r\n");
    return KitUsage;
  }
  // The tail as the program takes it from the same line: past introkit's name, "plan" and the
  // program's name, by the rule the programs apply to theirs.
  Text line = Utf8FromWide(GetCommandLineW());
  Text tail(TailStart(TailStart(TailStart(line.Bytes()))));
  SayLine(out, Text("Tail: ") + InQuotes(tail) + Text(" (") + CountOf(Length(tail), "byte", "bytes") +
                   Text("), as ") + program +
                   Text(" takes it: all after the blanks behind its name, quotes kept."));
  Causes.Clear();
  if (AsksForUsage(tail)) {
    SayLine(out, Text("The tail asks for the usage: ") + program +
                     Text(" prints it and ends, reading, playing and starting nothing."));
    return KitRefused;
  }
  if (launcher)
    LauncherPlan(tail, out);
  else if (WaveMarkAt(tail) != 0)
    WaveBranch(tail, "hushbox", out);
  else
    MciBranch(tail, out);
  ScriptLine(out);
  if (Causes.Empty()) {
    SayLine(out, Text("The run would play the media."));
    return KitDone;
  }
  SayLine(out, Text("The run would play nothing: ") + Causes + Text("."));
  Causes.Release();
  return KitRefused;
}
