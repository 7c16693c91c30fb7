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

Text Number(int32_t value) {
  return DigitsOf((uint64_t)value);
}

// A text as Quoted shows it, without the quotes around it, for a line that holds quotes itself.
Text Bare(const Text& text) {
  Text shown = Quoted(text);
  return Mid(shown, 2, Length(shown) - 2);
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
  Text line = Text("Media file: ") + Quoted(name);
  bool found = false;
  if (name.Empty()) {
    line = Text("Media file: none, the tail is empty; the run plays nothing.");
  } else if (IsDeviceName(name)) {
    line += Text(" is a device name, not a file; the run plays nothing.");
  } else if (IsFolder(name)) {
    line += Text(" is a folder, not a file; the run plays nothing.");
  } else if (IsFile(name)) {
    line += Text(" exists.");
    found = true;
  } else if (Length(name) >= MAX_PATH) {
    line += Text(" is a path of ") + Number(Length(name)) +
            Text(" characters and has no short name here: the run cannot open it.");
  } else {
    line += Text(" does not exist; the run plays nothing.");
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
  int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.Bytes(), (int)name.Size(), nullptr, 0);
  if (count <= 0) return Text();
  WCHAR* wide = (WCHAR*)Scratch((int64_t)count * (int64_t)sizeof(WCHAR));
  if (!wide) return Text();
  Text written;
  char* bytes = (char*)Scratch((int64_t)count * 4);
  if (bytes && MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.Bytes(), (int)name.Size(), wide,
                                   count) == count) {
    BOOL lost = FALSE;
    int size = WideCharToMultiByte(console, 0, wide, count, bytes, count * 4, nullptr, &lost);
    if (size > 0 && !lost && EncodingOf(bytes, (size_t)size).encoding == Utf8Encoding)
      written = Text(bytes, (size_t)size);
  }
  FreeScratch(bytes);
  FreeScratch(wide);
  // The programs take names in UTF-8 under their manifest; the check here needs the same.
  if (written.Empty() || GetACP() != CP_UTF8) return Text();
  return IsFile(written) || IsFolder(FolderOf(written)) ? written : Text();
}

void SayMojibake(const Text& name, const Text& written, Text& out) {
  SayLine(out, Text("Note: ") + Quoted(name) + Text(" looks like the UTF-8 name ") + Quoted(written) +
                   Text(" read in code page ") + Number((int32_t)GetConsoleCP()) +
                   Text(": cmd reads a batch file in the console's code page, and this one was saved "
                        "as UTF-8. Put \"chcp 65001 >nul\" as its first line to pass the name as "
                        "written."));
}

// The media line, and the note on a UTF-8 batch file where the name is missing.
bool MediaFound(const Text& name, Text& out) {
  if (MediaLine(name, out)) return true;
  Text written = WrittenAsUtf8(name);
  if (!written.Empty()) SayMojibake(name, written, out);
  return false;
}

// ---- What the wave call and MCI get.

// A name that differs from the tail because the call needs it so.
void SayChangedName(const char* call, const Text& tail, const Text& name, Text& out) {
  if (name == tail) return;
  if (Length(tail) >= MAX_PATH && Length(name) < MAX_PATH)
    SayLine(out, Text(call) + Text(" gets the short name ") + Quoted(name) + Text(" of the ") +
                     Number(Length(tail)) + Text("-character path."));
  else
    SayLine(out, Text(call) + Text(" gets ") + Quoted(name) +
                     Text(", without the blanks and dots at its end, which the file system drops."));
}

bool WaveBranch(const Text& tail, const char* program, Text& out) {
  SayLine(out, Text("Branch: \".wav\" at character ") + Number(WaveMarkAt(tail)) + Text(" of the tail, so ") +
                   Text(program) + Text(" plays it itself through the wave-sound call."));
  Text name = WaveName(tail);
  SayChangedName("The wave-sound call", tail, name, out);
  return MediaFound(name, out);
}

bool MciBranch(const Text& tail, Text& out) {
  Text name = MciName(tail);
  SayLine(out, Text("Branch: no \".wav\" in the tail, so hushbox plays it through MCI."));
  SayChangedName("MCI", tail, name, out);
  if (OpensByElement(name))
    SayLine(out, Text("The name holds \"!\", which MCI's command strings take for the end of a device "
                      "name: it is opened by the open command's structure, under the alias ") +
                     Quoted(MciTarget(name)) + Text("."));
  else
    SayLine(out, Text("MCI command: ") + Quoted(Text("open ") + MciTarget(name)) + Text("."));
  Text extension = Mid(name, NameStart(name));
  int32_t dot = 0;
  for (int32_t at = Find(1, extension, "."); at; at = Find(at + 1, extension, ".")) dot = at;
  if (dot)
    SayLine(out, Text("MCI picks its device by the extension ") + Quoted(Mid(extension, dot)) + Text("."));
  else
    SayLine(out, Text("The name has no extension, by which MCI would pick its device: it plays nothing."));
  return MediaFound(name, out) && dot != 0;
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
bool CompanionLine(Text& out) {
  Text command(DefaultCommand);
  Text program = Mid(command, 1, Find(1, command, " ") - 1) + Text(".exe");
  Text folder = ProgramFolder();
  Text path = folder + Text("\\") + program;
  if (!folder.Empty() && IsFile(path)) {
    SayLine(out, Text("Companion: ") + Quoted(path) + Text(", beside launcher.exe, found."));
    return true;
  }
  SayLine(out, Text("Companion: ") + Quoted(program) + Text(" is missing beside launcher.exe (") +
                   Quoted(folder) + Text("): the start fails and nothing plays; put it back there."));
  return false;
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

// The settings line, the program and the command line for a tail; false where nothing plays.
bool PlayerLines(const Text& tail, const PlayerRow* row, Text& out) {
  Text configured;
  if (row) {
    int32_t line = 0;
    Text key(row->settingsKey);
    if (!IsFile(SettingsFile)) {
      SayLine(out, Text("Settings: ") + Quoted(SettingsFile) +
                       Text(" is missing; a run creates it empty, finds no ") + key +
                       Text(" and starts the companion."));
    } else {
      configured = FindSetting(SettingsFile, key, &line);
      if (configured.Empty())
        SayLine(out, Text("Settings: no line of ") + Quoted(SettingsFile) + Text(" sets ") + key +
                         Text(" to a path, so the companion plays the file."));
      else
        SayLine(out, Text("Settings: line ") + Number(line) + Text(" of ") + Quoted(SettingsFile) +
                         Text(" sets ") + key + Text(" to ") + Quoted(configured) + Text("."));
    }
  }
  PlayerStart start = PlayerCommand(tail, row, configured);
  // A configured player gets the tail in its command line; the companion opens the name it takes
  // from its own tail.
  Text media =
      configured.Empty() ? CompanionMediaName(Text(TailStart(start.commandLine.Bytes()))) : Unquoted(tail);
  bool plays = MediaFound(media, out);
  Text program = configured.Empty() ? Text() : ProgramFound(configured);
  if (!configured.Empty()) {
    if (program.Empty()) {
      SayLine(out, Text("Program: ") + Quoted(configured) +
                       Text(" names no program, as written or with \".exe\": the start fails."));
      plays = false;
    } else {
      SayLine(out, Text("Program: ") + Quoted(program) + Text(" exists."));
    }
    if (PlayerProgram(configured) != configured)
      SayLine(out, Text("The path holds a blank, so launcher puts it in double quotes."));
  } else if (!CompanionLine(out)) {
    plays = false;
  }
  if (start.fileQuoted) SayLine(out, Text("The tail goes in double quotes, as this player takes it."));
  SayLine(out, Text("Command line: ") + Bare(start.commandLine));
  SayLine(out, Text("Window: shown ") + Text(ShowText(start.show)) + Text("."));
  if (start.watched) {
    Text marker = Lower(Text(row->titleMarker));
    if (!program.Empty())
      SayLine(out, Text("Watch: launcher waits up to ") + Number(PlayerWatchSeconds) +
                       Text(" s for a window whose title holds ") + Quoted(marker) + Text("."));
    else
      SayLine(out, Text("Watch: with no player started, no window titled ") + Quoted(marker) +
                       Text(" comes: the console stays blank for about ") + Number(PlayerWatchSeconds) +
                       Text(" seconds before the intro."));
  } else if (row) {
    SayLine(out, Text("Watch: none, the program part holds \"mplayer\"."));
  }
  if (row) {
    Text closes = Text("Close: after the intro, launcher asks the first window whose title holds ") +
                  Quoted(Lower(Text(row->titleMarker))) + Text(" to close");
    if (row->secondMarker) closes += Text(", then the first with ") + Quoted(Lower(Text(row->secondMarker)));
    SayLine(out, closes + Text("."));
  }
  return plays;
}

bool LauncherPlan(const Text& tail, Text& out) {
  if (WaveMarkAt(tail) != 0) return WaveBranch(tail, "launcher", out);
  const char* extension = nullptr;
  const PlayerRow* row = ChoosePlayer(Lower(tail), &extension);
  if (row) {
    SayLine(out, Text("Player: the row of ") + Text(row->settingsKey) + Text(", for ") + Quoted(extension) +
                     Text(" at character ") + Number(Find(1, Lower(tail), extension)) +
                     Text(" of the tail (anywhere in it counts)."));
  } else {
    Text extensions;
    for (const PlayerRow& each : PlayerTable)
      for (const char* one : each.extensions)
        if (one) extensions += (extensions.Empty() ? Text() : Text(", ")) + Quoted(one);
    SayLine(out, Text("Player: the companion, as the tail holds none of ") + extensions + Text("."));
  }
  return PlayerLines(tail, row, out);
}

// ---- The script.

void ScriptLine(Text& out) {
  ScriptFacts facts = ReadScript(Text(ScriptName));
  Text line = Text("Script: ") + Quoted(ScriptName);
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
  Text tail(TailStart(TailStart(TailStart(GetCommandLineA()))));
  SayLine(out, Text("Tail: ") + Quoted(tail) + Text(" (") + CountOf(Length(tail), "byte", "bytes") +
                   Text("), as ") + program +
                   Text(" takes it: all after the blanks behind its name, quotes kept."));
  bool plays = launcher ? LauncherPlan(tail, out)
                        : (WaveMarkAt(tail) != 0 ? WaveBranch(tail, "hushbox", out) : MciBranch(tail, out));
  ScriptLine(out);
  SayLine(out, Text(plays ? "The run would play the media." : "The run would play nothing."));
  return plays ? KitDone : KitRefused;
}
