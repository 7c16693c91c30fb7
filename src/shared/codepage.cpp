// Settings values written in another code page than the program's.
#include "shared/shared.h"

namespace {

bool IsAscii(const Text& text) {
  for (size_t i = 0; i < text.Size(); ++i)
    if (text.At(i) >= 0x80) return false;
  return true;
}

// The text read in one code page and written in another, through UTF-16; empty where a step fails.
Text Recoded(const Text& text, UINT from, UINT to) {
  Text result;
  int units = MultiByteToWideChar(from, 0, text.Bytes(), (int)text.Size(), nullptr, 0);
  WCHAR* wide = (WCHAR*)Scratch((int64_t)units * (int64_t)sizeof(WCHAR));
  if (wide && MultiByteToWideChar(from, 0, text.Bytes(), (int)text.Size(), wide, units) == units) {
    int bytes = WideCharToMultiByte(to, 0, wide, units, nullptr, 0, nullptr, nullptr);
    char* out = (char*)Scratch(bytes);
    if (out && WideCharToMultiByte(to, 0, wide, units, out, bytes, nullptr, nullptr) == bytes)
      result = Text(out, (size_t)bytes);
    FreeScratch(out);
  }
  FreeScratch(wide);
  return result;
}

}  // namespace

Text SettingValue(const Text& value, UINT* convertedFrom) {
  if (convertedFrom) *convertedFrom = 0;
  if (IsAscii(value) || IsUtf8(value.Bytes(), value.Size())) return value;
  // Where the program's code page is not UTF-8 (a Windows that ignores the manifest) the bytes
  // are already in a legacy page, and the user's may even differ from the program's.
  UINT process = GetACP();
  if (process != CP_UTF8) return value;
  // 0 names a locale without an ANSI code page of its own.
  DWORD legacy = 0;
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, (LPSTR)&legacy,
                     sizeof legacy) != (int)sizeof legacy ||
      legacy == 0 || legacy == process)
    return value;
  Text converted = Recoded(value, legacy, process);
  if (converted.Empty()) return value;
  if (convertedFrom) *convertedFrom = legacy;
  return converted;
}

Text WithoutByteOrderMark(const Text& firstLine) {
  bool marked = StartsWithMark(firstLine.Bytes(), firstLine.Size(), Utf8Mark);
  return marked ? Mid(firstLine, Utf8Mark.size + 1) : firstLine;
}
