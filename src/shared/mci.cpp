// The names handed to MCI and the wave-sound call, and MCI commands on one file.
#include "shared/mci.h"

#include "shared/shared.h"

namespace {

// Enough for any number or mode word that a status command gives.
const UINT AnswerSize = 128;
// The device's name in the commands after an open that the command strings cannot make.
const char* const MciAlias = "media";
const WCHAR MciAliasWide[] = {'m', 'e', 'd', 'i', 'a', 0};

// Room before a name in wide text for the "\\?\UNC" prefix.
const int PrefixRoom = 8;

bool StartsWith(const WCHAR* text, const char* start) {
  for (; *start; ++text, ++start)
    if (*text != (WCHAR)*start) return false;
  return true;
}

void Put(WCHAR* at, const char* text) {
  for (; *text; ++at, ++text) *at = (WCHAR)*text;
}

// The long path of `length` characters at `name`, with the prefix that lifts the MAX_PATH limit
// off the short-name call put before it in the room there; null for a name that is no full path
// of a drive or a share.
const WCHAR* PrefixedPath(WCHAR* name, int length) {
  name[length] = 0;
  bool drive = length >= 3 && name[1] == ':' && name[2] == '\\' &&
               ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (drive) {
    Put(name - 4, "\\\\?\\");
    return name - 4;
  }
  bool share = length >= 3 && name[0] == '\\' && name[1] == '\\' && name[2] != '?' && name[2] != '.';
  if (!share) return nullptr;
  // \\server\share becomes \\?\UNC\server\share: the prefix takes the place of the first backslash.
  Put(name - 6, "\\\\?\\UNC");
  return name - 6;
}

// The short form of the prefixed path as UTF-8, where it is below MAX_PATH characters; the empty
// text otherwise.
Text ShortBelowLimit(const WCHAR* prefixed) {
  DWORD needed = GetShortPathNameW(prefixed, nullptr, 0);
  if (needed == 0) return Text();
  WCHAR* found = (WCHAR*)Scratch((int64_t)needed * (int64_t)sizeof(WCHAR));
  if (!found) return Text();
  Text result;
  DWORD got = GetShortPathNameW(prefixed, found, needed);
  if (got > 0 && got < needed) {
    // The answer keeps the prefix of the question; MCI and the wave call take the plain form.
    WCHAR* plain = found;
    if (StartsWith(found, "\\\\?\\UNC\\")) {
      plain = found + 6;
      plain[0] = '\\';
    } else if (StartsWith(found, "\\\\?\\")) {
      plain = found + 4;
    }
    int length = (int)got - (int)(plain - found);
    if (length < MAX_PATH) result = Utf8FromWide(plain);
  }
  FreeScratch(found);
  return result;
}

// The name without the blanks and dots at its end, which the file system drops from a name it
// opens.
Text WithoutTrailingBlanksAndDots(const Text& name) {
  size_t size = name.Size();
  while (size > 0 && (name.At(size - 1) == ' ' || name.At(size - 1) == '.')) --size;
  return size == name.Size() ? name : Text(name.Bytes(), size);
}

// The short form of a name whose full path has MAX_PATH characters or more, where the volume
// keeps short names and the short form is below the limit; the name as given otherwise. The
// prefix that lifts the limit takes the path literally, so the question goes as the full path
// (no "..", no relative part), and without the trailing blanks and dots that the file system
// drops.
Text ShortFormOfLongPath(const Text& given) {
  Text name = WithoutTrailingBlanksAndDots(given);
  WideArg wide(name);
  if (!wide.Arg()) return given;
  DWORD needed = GetFullPathNameW(wide.Arg(), 0, nullptr, nullptr);
  if (needed == 0) return given;
  WCHAR* full = (WCHAR*)Scratch((int64_t)(PrefixRoom + needed) * (int64_t)sizeof(WCHAR));
  if (!full) return given;
  Text result;
  DWORD length = GetFullPathNameW(wide.Arg(), needed, full + PrefixRoom, nullptr);
  const WCHAR* prefixed =
      length >= MAX_PATH && length < needed ? PrefixedPath(full + PrefixRoom, (int)length) : nullptr;
  if (prefixed) result = ShortBelowLimit(prefixed);
  FreeScratch(full);
  return result.Empty() ? given : result;
}

}  // namespace

Text WaveName(const Text& name) {
  return ShortFormOfLongPath(name);
}

int32_t WaveMarkAt(const Text& tail) {
  return Find(1, Lower(tail), ".wav");
}

Text MciName(const Text& name) {
  return ShortFormOfLongPath(WithoutTrailingBlanksAndDots(name));
}

bool OpensByElement(const Text& name) {
  return Find(1, name, "!") != 0;
}

Text MciTarget(const Text& name) {
  if (OpensByElement(name)) return Text(MciAlias);
  return Text("\"") + name + Text("\"");
}

MCIERROR OpenMci(const Text& name) {
  if (!OpensByElement(name)) return SendMci("open ", MciTarget(name));
  WideArg element(name);
  if (element.Failed()) return MCIERR_OUT_OF_MEMORY;
  MCI_OPEN_PARMSW open = {};
  open.lpstrElementName = element.Arg();
  open.lpstrAlias = MciAliasWide;
  return mciSendCommandW(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS, (DWORD_PTR)&open);
}

MCIERROR SendMci(const char* verb, const Text& target, const char* options, HWND notify, Text* answer) {
  WideArg command(Text(verb) + target + Text(options));
  WCHAR buffer[AnswerSize] = {0};
  MCIERROR result = command.Arg() ? mciSendStringW(command.Arg(), answer ? buffer : nullptr,
                                                   answer ? AnswerSize : 0, notify)
                                  : MCIERR_OUT_OF_MEMORY;
  if (answer) *answer = result == 0 ? Utf8FromWide(buffer) : Text();
  return result;
}
