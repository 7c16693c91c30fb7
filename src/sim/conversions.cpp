// The conversions between the ANSI code page and UTF-16, in their simplest form: the simulated
// ANSI code page gives each byte the character of the same number (ISO 8859-1, which 1252
// matches outside 0x80 to 0x9F); a character above 0xFF becomes the default character.
#include <cstring>

#include "sim/world.h"

using sim::detail::CallFails;
using sim::detail::Hex;
using sim::detail::SetError;

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int count, LPWSTR wide, int wideCount) {
  if (CallFails("MultiByteToWideChar", std::to_string(codePage) + "|" + Hex(flags) + "|" +
                                           std::to_string(count) + "|" + std::to_string(wideCount)))
    return 0;
  if (codePage != CP_ACP || !bytes || count == 0 || count < -1 || wideCount < 0 || (wideCount > 0 && !wide)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int length = count == -1 ? int(std::strlen(bytes)) + 1 : count;
  if (wideCount == 0) return length;
  if (length > wideCount) {
    SetError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < length; ++i) wide[i] = WCHAR((unsigned char)bytes[i]);
  return length;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int count, LPSTR bytes, int byteCount,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
  if (CallFails("WideCharToMultiByte", std::to_string(codePage) + "|" + Hex(flags) + "|" +
                                           std::to_string(count) + "|" + std::to_string(byteCount)))
    return 0;
  if (codePage != CP_ACP || !wide || count == 0 || count < -1 || byteCount < 0 || (byteCount > 0 && !bytes)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int length = count;
  if (count == -1)
    for (length = 1; wide[length - 1] != 0; ++length) {
    }
  if (usedDefault) *usedDefault = FALSE;
  if (byteCount == 0) return length;
  if (length > byteCount) {
    SetError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < length; ++i) {
    const bool fits = wide[i] <= 0xFF;
    bytes[i] = fits ? char(wide[i]) : (defaultChar ? *defaultChar : '?');
    if (!fits && usedDefault) *usedDefault = TRUE;
  }
  return length;
}
