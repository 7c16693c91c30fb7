// The names handed to MCI and the wave-sound call, and MCI commands on one file.
#include "shared/mci.h"

namespace {

// Enough for any number or mode word that a status command gives.
const UINT AnswerSize = 128;
// The device's name in the commands after an open that the command strings cannot make.
const char* const MciAlias = "media";

// A name as wide text behind room for the "\\?\UNC" prefix, and its short form. A name is at
// most a command line long.
const int WideRoom = 32768;
const int PrefixRoom = 8;
WCHAR LongForm[PrefixRoom + WideRoom + 1];
WCHAR ShortForm[WideRoom + 1];
// A short form below MAX_PATH characters, in the ANSI code page (UTF-8 at most 3 bytes a
// character, 4 for a pair of surrogates).
char ShortBytes[MAX_PATH * 3 + 1];

bool StartsWith(const WCHAR* text, const char* start) {
  for (; *start; ++text, ++start)
    if (*text != (WCHAR)*start) return false;
  return true;
}

void Put(WCHAR* at, const char* text) {
  for (; *text; ++at, ++text) *at = (WCHAR)*text;
}

// The long path in LongForm's name part, with the prefix that lifts the MAX_PATH limit off the
// short-name call put before it; null for a name that is no full path of a drive or a share.
const WCHAR* PrefixedPath(int length) {
  WCHAR* name = LongForm + PrefixRoom;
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

// The short form of a full path of MAX_PATH characters or more, where the volume keeps short
// names and the short form is below the limit; the name itself otherwise.
Text ShortFormOfLongPath(const Text& name) {
  if (name.Size() < MAX_PATH || name.Size() > (size_t)WideRoom) return name;
  int length =
      MultiByteToWideChar(CP_ACP, 0, name.Bytes(), (int)name.Size(), LongForm + PrefixRoom, WideRoom);
  if (length < MAX_PATH) return name;
  const WCHAR* prefixed = PrefixedPath(length);
  if (!prefixed) return name;
  DWORD got = GetShortPathNameW(prefixed, ShortForm, WideRoom + 1);
  if (got == 0 || got > (DWORD)WideRoom) return name;
  // The answer keeps the prefix of the question; MCI and the wave call take the plain form.
  WCHAR* plain = ShortForm;
  if (StartsWith(ShortForm, "\\\\?\\UNC\\")) {
    plain = ShortForm + 6;
    plain[0] = '\\';
  } else if (StartsWith(ShortForm, "\\\\?\\")) {
    plain = ShortForm + 4;
  }
  int shortLength = (int)got - (int)(plain - ShortForm);
  if (shortLength >= MAX_PATH) return name;
  int bytes = WideCharToMultiByte(CP_ACP, 0, plain, shortLength, ShortBytes, (int)sizeof ShortBytes - 1,
                                  nullptr, nullptr);
  if (bytes <= 0) return name;
  return Text(ShortBytes, (size_t)bytes);
}

}  // namespace

Text WaveName(const Text& name) {
  return ShortFormOfLongPath(name);
}

Text MciName(const Text& name) {
  size_t size = name.Size();
  while (size > 0 && (name.At(size - 1) == ' ' || name.At(size - 1) == '.')) --size;
  return ShortFormOfLongPath(size == name.Size() ? name : Text(name.Bytes(), size));
}

Text MciTarget(const Text& name) {
  if (Find(1, name, "!") != 0) return Text(MciAlias);
  return Text("\"") + name + Text("\"");
}

MCIERROR OpenMci(const Text& name) {
  if (Find(1, name, "!") == 0) return SendMci("open ", MciTarget(name));
  MCI_OPEN_PARMSA open = {};
  open.lpstrElementName = name.Bytes();
  open.lpstrAlias = MciAlias;
  return mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS, (DWORD_PTR)&open);
}

MCIERROR SendMci(const char* verb, const Text& target, const char* options, HWND notify, Text* answer) {
  Text command = Text(verb) + target + Text(options);
  char buffer[AnswerSize] = "";
  MCIERROR result = mciSendStringA(command.Arg(), answer ? buffer : nullptr, answer ? AnswerSize : 0, notify);
  if (answer) *answer = result == 0 ? TextFromBuffer(buffer) : Text();
  return result;
}
