// The names that MCI and the wave-sound call are given (MciName, WaveName) and the commands that
// open and play them (OpenMci, MciTarget), on drive and share paths around 260 characters and on
// relative names whose full path is about as long, with
// '.' and '..' folders, blanks and dots at the end, '!', characters outside ASCII, a short name
// that the volume keeps, lacks or gives too long, and failing calls. The rule: MCI gets the name
// without its trailing blanks and dots; where the full path of that reaches 260 UTF-16 units, its
// short form goes instead, when there is one below 260; the wave-sound call gets the same short
// form, or else the name exactly as given. A name holding '!' opens by the open command under an
// alias, every other one by the open string of the quoted name.
//
// Input: a byte of choices (bits 0-1: the root, C:\, d:\, \\server\share\ or none, relative to
// the current folder; bits 2-3: the short name, none, a short one, one of 260 or one of 259; bits
// 4-6: a call that fails), a byte n - 1 of the call that fails, a byte for the length wanted
// (240 to 319 units, a relative name 20 to 259), a byte of trailing blanks and dots, for a
// relative name a byte for the length of the current folder past C:\Work (0 to 199), then folders: a byte
// each (below 16: "..", below 32: ".", else a name of 1 to 40 characters taken from the bytes after it).
#include <string>

#include "fuzzkit.h"
#include "shared/mci.h"
#include "sim/sim.h"

namespace {

// Characters of one, two, three and four bytes, and those that MCI or the file system treat apart.
const char* const Alphabet[] = {
    "a", "B", "7", "_",        "!", " ", "-", "\xc3\xa9", "\xd0\x96", "\xe4\xb8\x80", "\xf0\x9f\x98\x80",
    "x", "y", "z", "\xc3\x9f", "~"};

size_t Units(const std::string& utf8) {
  size_t units = 0;
  for (uint32_t code : fuzzkit::Utf8Characters(utf8)) units += code > 0xFFFF ? 2 : 1;
  return units;
}

// The full path of an absolute name as the system makes it: "." folders go, ".." takes the
// folder before it away, never the root.
std::string FullPath(const std::string& root, const std::vector<std::string>& folders) {
  std::vector<std::string> kept;
  for (const std::string& folder : folders) {
    if (folder == ".") continue;
    if (folder == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(folder);
  }
  std::string path = root;
  for (size_t i = 0; i < kept.size(); ++i) path += (i ? "\\" : "") + kept[i];
  return path;
}

std::string WithoutTrailingBlanksAndDots(std::string name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzkit::Input in(data, size);
  const uint8_t choices = in.Byte();
  const long nth = 1 + in.Byte();
  const uint8_t length = in.Byte();
  const uint8_t trailing = in.Byte();

  static const char* const roots[] = {"C:\\", "d:\\", "\\\\server\\share\\", ""};
  const std::string root = roots[choices & 3];
  const bool relative = root.empty();
  const size_t wanted = relative ? 20 + length % 240 : 240 + length % 80;
  // A relative name starts from the current folder, C:\Work and folders of w below it.
  std::vector<std::string> current = {"Work"};
  for (size_t past = relative ? in.Byte() % 200 : 0; past > 0; past -= std::min<size_t>(past, 40))
    current.push_back(std::string(std::min<size_t>(past, 40), 'w'));
  std::vector<std::string> folders;
  std::string name = root;
  while (Units(name) < wanted && folders.size() < 300) {
    const uint8_t kind = in.Byte();
    std::string folder = kind < 16 ? ".." : kind < 32 ? "." : "";
    for (int i = 0, length = kind < 32 ? 0 : 1 + kind % 40; i < length; ++i)
      folder += Alphabet[in.Byte() % (sizeof Alphabet / sizeof *Alphabet)];
    // A blank at either end of a name the file system would drop.
    if (folder.front() == ' ') folder.front() = 'q';
    if (folder.back() == ' ') folder.back() = 'q';
    name += (folders.empty() ? "" : "\\") + folder;
    folders.push_back(folder);
  }
  // The name ends in a file's name, which the trailing blanks and dots then follow.
  if (!folders.empty() && folders.back().front() == '.') {
    name += "\\end";
    folders.push_back("end");
  }
  for (int i = 0; i < (trailing & 3); ++i) name += (trailing >> (2 + i)) & 1 ? "." : " ";
  // Without folders the name ends in its root's backslash, and "C:" alone is no full path.
  if (folders.empty()) return 0;

  const std::string trimmed = WithoutTrailingBlanksAndDots(name);
  std::vector<std::string> fromRoot = folders;
  if (relative) fromRoot.insert(fromRoot.begin(), current.begin(), current.end());
  const std::string fullRoot = relative ? "C:\\" : root;
  const std::string full = FullPath(fullRoot, fromRoot);
  std::string shortForm;
  const int shortKind = (choices >> 2) & 3;
  if (shortKind == 1) shortForm = fullRoot + "LONGFO~1\\MEDIA~1.MID";
  // A short form of exactly MAX_PATH characters is as long as the name it would stand for.
  if (shortKind >= 2) shortForm = fullRoot + std::string(MAX_PATH - (shortKind - 2) - fullRoot.size(), 'S');

  static const char* const failingNames[] = {
      nullptr,     nullptr,          "GetShortPathNameW", "MultiByteToWideChar", "WideCharToMultiByte",
      "HeapAlloc", "GetProcessHeap", "GetFullPathNameW"};
  const char* failing = failingNames[(choices >> 4) & 7];
  // A call that the platform does not have yet cannot fail.
  if (failing && !sim::FailingCallNamed(failing)) failing = nullptr;
  const bool heapFault = failing && std::string(failing).find("Heap") != std::string::npos;

  sim::Reset();
  sim::SetCodePages(CP_UTF8, 1252, 437);
  sim::SetCurrentFolder(FullPath("C:\\", current));
  if (!shortForm.empty()) sim::SetShortName(full, shortForm);
  const Text given(name.data(), name.size());
  const bool shortened = Units(full) >= MAX_PATH && (shortKind == 1 || shortKind == 3);

  // Each name with the fault set afresh: its rule, or where a call failed the name without the
  // short form; heap calls leave no trace, so there either, or a copy that found no memory.
  struct Rule {
    const char* what;
    Text (*name)(const Text&);
    std::string fallback;
  } rules[] = {{"MCI", MciName, trimmed}, {"the wave call", WaveName, name}};
  std::string mci;
  for (const Rule& rule : rules) {
    sim::ClearCalls();
    if (failing) sim::InjectFault({.call = failing, .nth = nth, .error = ERROR_GEN_FAILURE});
    const std::string got = fuzzkit::Bytes(rule.name(given));
    sim::ClearFaults();
    const std::string want = shortened ? shortForm : rule.fallback;
    if (heapFault)
      FUZZ_CHECK(got == want || got == rule.fallback || got.empty(), "with %s failing, %s gets %s for %s",
                 failing, rule.what, fuzzkit::Shown(got).c_str(), fuzzkit::Shown(name).c_str());
    else if (!sim::FailedCalls().empty())
      FUZZ_CHECK(got == rule.fallback, "with %s failing, %s gets %s for %s", failing, rule.what,
                 fuzzkit::Shown(got).c_str(), fuzzkit::Shown(name).c_str());
    else
      FUZZ_CHECK(got == want, "%s gets %s instead of %s for %s (full path of %zu units)", rule.what,
                 fuzzkit::Shown(got).c_str(), fuzzkit::Shown(want).c_str(), fuzzkit::Shown(name).c_str(),
                 Units(full));
    if (rule.name == MciName) mci = got;
  }
  if (failing) return 0;

  // The open and a later command name the device as the name asks.
  const Text opened(mci.data(), mci.size());
  OpenMci(opened);
  SendMci("play ", MciTarget(opened));
  const std::vector<std::string> commands = sim::MciCommands();
  const bool alias = mci.find('!') != std::string::npos;
  const std::string wantOpen = alias ? "MCI_OPEN " + mci + "|media" : "open \"" + mci + "\"";
  const std::string wantPlay = alias ? "play media" : "play \"" + mci + "\"";
  FUZZ_CHECK(commands.size() == 2 && commands[0] == wantOpen && commands[1] == wantPlay,
             "MCI got %s, then %s", commands.empty() ? "nothing" : fuzzkit::Shown(commands[0]).c_str(),
             commands.size() < 2 ? "nothing" : fuzzkit::Shown(commands[1]).c_str());
  return 0;
}
