// Code pages: the process's ANSI code page, the user's legacy one, the console's, and the
// conversions between them and UTF-16, table-driven for the single-byte pages the tests need.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sim/world.h"

namespace sim {
namespace detail {

namespace {

// Bytes 0x80 to 0xFF of each single-byte page; below 0x80 every page is ASCII. The bytes that a
// page leaves undefined map to the code point of the same number, as Windows' tables have them.
struct SingleBytePage {
  UINT id;
  char16_t high[128];
};

constexpr SingleBytePage kPages[] = {
    {1252,
     {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
      0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
      0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
      0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
      0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
      0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
      0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
      0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
      0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
      0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF}},
    {1251,
     {0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
      0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
      0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
      0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
      0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
      0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
      0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
      0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
      0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
      0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F}},
    {437,
     {0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
      0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
      0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
      0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
      0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
      0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0}},
    {850,
     {0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
      0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
      0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
      0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
      0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
      0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
      0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0}},
};

const SingleBytePage* PageOf(UINT id) {
  for (const SingleBytePage& page : kPages)
    if (page.id == id) return &page;
  return nullptr;
}

// The next code point of UTF-8 bytes from at, moving at on; -1 for a byte that starts no valid
// sequence (an overlong form, a surrogate, past U+10FFFF, a cut or stray byte), at moved past it.
long NextCodePoint(const std::string& bytes, size_t& at) {
  const unsigned char lead = (unsigned char)bytes[at++];
  if (lead < 0x80) return lead;
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0 || lead > 0xF4) return -1;
  long value = lead & (0x3F >> more);
  size_t next = at;
  for (int i = 0; i < more; ++i, ++next) {
    if (next >= bytes.size() || ((unsigned char)bytes[next] & 0xC0) != 0x80) return -1;
    value = (value << 6) | ((unsigned char)bytes[next] & 0x3F);
  }
  static const long kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (value < kLeast[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  at = next;
  return value;
}

}  // namespace

void AppendUtf8(std::string& out, uint32_t value) {
  if (value < 0x80) {
    out += char(value);
  } else if (value < 0x800) {
    out += char(0xC0 | (value >> 6));
    out += char(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    out += char(0xE0 | (value >> 12));
    out += char(0x80 | ((value >> 6) & 0x3F));
    out += char(0x80 | (value & 0x3F));
  } else {
    out += char(0xF0 | (value >> 18));
    out += char(0x80 | ((value >> 12) & 0x3F));
    out += char(0x80 | ((value >> 6) & 0x3F));
    out += char(0x80 | (value & 0x3F));
  }
}

void ResetCodePages() {
  World& w = W();
  w.ansiCodePage = 1252;
  w.legacyCodePage = 1252;
  w.consoleCodePage = 437;
}

UINT ActualCodePage(UINT codePage) {
  if (codePage == CP_ACP) return W().ansiCodePage;
  if (codePage == CP_OEMCP) return W().consoleCodePage;
  return codePage;
}

bool KnownCodePage(UINT codePage) {
  codePage = ActualCodePage(codePage);
  return codePage == CP_UTF8 || PageOf(codePage) != nullptr;
}

bool Widen(UINT codePage, const std::string& bytes, std::u16string& wide, bool strict) {
  codePage = ActualCodePage(codePage);
  wide.clear();
  if (codePage != CP_UTF8) {
    const SingleBytePage* page = PageOf(codePage);
    if (!page) return false;
    for (unsigned char byte : bytes) wide += byte < 0x80 ? char16_t(byte) : page->high[byte - 0x80];
    return true;
  }
  for (size_t at = 0; at < bytes.size();) {
    long value = NextCodePoint(bytes, at);
    if (value < 0) {
      if (strict) return false;
      value = 0xFFFD;
    }
    if (value >= 0x10000) {
      wide += char16_t(0xD800 + ((value - 0x10000) >> 10));
      wide += char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      wide += char16_t(value);
    }
  }
  return true;
}

std::string Narrow(UINT codePage, const std::u16string& wide, char defaultChar, bool* usedDefault) {
  codePage = ActualCodePage(codePage);
  std::string out;
  if (codePage == CP_UTF8) {
    for (size_t i = 0; i < wide.size(); ++i) {
      long value = wide[i];
      if (value >= 0xD800 && value <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
          wide[i + 1] <= 0xDFFF) {
        value = 0x10000 + ((value - 0xD800) << 10) + (wide[++i] - 0xDC00);
      } else if (value >= 0xD800 && value <= 0xDFFF) {
        value = 0xFFFD;  // a lone surrogate
      }
      AppendUtf8(out, uint32_t(value));
    }
    return out;
  }
  const SingleBytePage* page = PageOf(codePage);
  for (char16_t unit : wide) {
    if (unit < 0x80) {
      out += char(unit);
      continue;
    }
    // No best-fit mapping: a character that the page lacks becomes the default character.
    int found = -1;
    for (int i = 0; page && i < 128 && found < 0; ++i)
      if (page->high[i] == unit) found = i;
    if (found < 0 && usedDefault) *usedDefault = true;
    out += found < 0 ? defaultChar : char(0x80 + found);
  }
  return out;
}

}  // namespace detail

void SetCodePages(UINT ansi, UINT legacy, UINT console) {
  for (UINT page : {ansi, legacy, console})
    if (page == CP_ACP || page == CP_OEMCP || !detail::KnownCodePage(page))
      throw std::invalid_argument("SetCodePages: no table for code page " + std::to_string(page));
  detail::World& w = detail::W();
  w.ansiCodePage = ansi;
  w.legacyCodePage = legacy;
  w.consoleCodePage = console;
}

}  // namespace sim

// ---- Win32: code pages.

using sim::detail::CallFails;
using sim::detail::SetError;

UINT GetACP() {
  sim::detail::Log("GetACP", "");
  return sim::detail::W().ansiCodePage;
}

namespace {

// chcp sets both of the console's pages, input and output; the sim keeps them as one.
UINT ConsolePage() {
  if (sim::detail::W().noConsole) {
    sim::detail::SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return sim::detail::W().consoleCodePage;
}

}  // namespace

UINT GetConsoleOutputCP() {
  return sim::detail::CallFails("GetConsoleOutputCP", "") ? 0 : ConsolePage();
}

UINT GetConsoleCP() {
  return sim::detail::CallFails("GetConsoleCP", "") ? 0 : ConsolePage();
}

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size) {
  if (CallFails("GetLocaleInfoA",
                sim::detail::Hex(locale) + "|" + sim::detail::Hex(type) + "|" + std::to_string(size)))
    return 0;
  const bool number = (type & LOCALE_RETURN_NUMBER) != 0;
  if ((type & ~LOCALE_RETURN_NUMBER) != LOCALE_IDEFAULTANSICODEPAGE || size < 0 || (size > 0 && !data)) {
    SetError(type == 0 ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FLAGS);
    return 0;
  }
  // The sim knows one user and one system; either names the user's legacy page.
  if (locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const UINT page = sim::detail::W().legacyCodePage;
  const std::string digits = std::to_string(page);
  const int needed = number ? int(sizeof(DWORD)) : int(digits.size()) + 1;
  if (size == 0) return needed;
  if (size < needed) {
    SetError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (number) {
    const DWORD value = page;
    std::memcpy(data, &value, sizeof value);
  } else {
    std::memcpy(data, digits.c_str(), digits.size() + 1);
  }
  return needed;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int count, LPWSTR wide, int wideCount) {
  if (CallFails("MultiByteToWideChar", std::to_string(codePage) + "|" + sim::detail::Hex(flags) + "|" +
                                           std::to_string(count) + "|" + std::to_string(wideCount)))
    return 0;
  if (!bytes || count == 0 || count < -1 || wideCount < 0 || (wideCount > 0 && !wide)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string source =
      count == -1 ? std::string(bytes, std::strlen(bytes) + 1) : std::string(bytes, count);
  std::u16string out;
  if (!sim::detail::KnownCodePage(codePage)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!sim::detail::Widen(codePage, source, out, (flags & MB_ERR_INVALID_CHARS) != 0)) {
    SetError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (wideCount == 0) return int(out.size());
  if (int(out.size()) > wideCount) {
    SetError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(out.begin(), out.end(), wide);
  return int(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int count, LPSTR bytes, int byteCount,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
  if (CallFails("WideCharToMultiByte", std::to_string(codePage) + "|" + sim::detail::Hex(flags) + "|" +
                                           std::to_string(count) + "|" + std::to_string(byteCount)))
    return 0;
  const bool utf8 = sim::detail::ActualCodePage(codePage) == CP_UTF8;
  if (!wide || count == 0 || count < -1 || byteCount < 0 || (byteCount > 0 && !bytes) ||
      (utf8 && (defaultChar || usedDefault)) || !sim::detail::KnownCodePage(codePage)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = 0;
  if (count == -1) {
    while (wide[length] != 0) ++length;
    ++length;
  } else {
    length = size_t(count);
  }
  bool used = false;
  const std::string out = sim::detail::Narrow(codePage, std::u16string(wide, wide + length),
                                              defaultChar ? *defaultChar : '?', &used);
  if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  if (byteCount == 0) return int(out.size());
  if (int(out.size()) > byteCount) {
    SetError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(bytes, out.data(), out.size());
  return int(out.size());
}
