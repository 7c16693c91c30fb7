// Short names of long paths, as a volume that keeps 8.3 names gives them.
#include <algorithm>
#include <vector>

#include "sim/world.h"

namespace {

// Wide text as UTF-8 and back, for the log and the table: the names of the tests are plain
// text. A pair of surrogates is one character.
std::string Utf8Of(const WCHAR* wide) {
  std::string out;
  for (; *wide; ++wide) {
    uint32_t c = *wide;
    if (c >= 0xD800 && c < 0xDC00 && wide[1] >= 0xDC00 && wide[1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (*++wide - 0xDC00u);
    sim::detail::AppendUtf8(out, c);
  }
  return out;
}

std::vector<WCHAR> WideOf(const std::string& text) {
  std::vector<WCHAR> wide;
  for (size_t at = 0; at < text.size();) {
    const unsigned char lead = (unsigned char)text[at];
    const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length && at + i < text.size(); ++i) c = (c << 6) | (text[at + i] & 0x3F);
    at += length;
    if (c >= 0x10000) {
      wide.push_back(WCHAR(0xD800 + ((c - 0x10000) >> 10)));
      c = 0xDC00 + ((c - 0x10000) & 0x3FF);
    }
    wide.push_back(WCHAR(c));
  }
  return wide;
}

const std::string LongPrefix = "\\\\?\\";
const std::string SharePrefix = "\\\\?\\UNC\\";

}  // namespace

namespace sim {

void SetShortName(const std::string& longPath, const std::string& shortPath) {
  detail::W().shortNames[longPath] = shortPath;
}

}  // namespace sim

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size) {
  const std::string given = longPath ? Utf8Of(longPath) : "(null)";
  if (sim::detail::CallFails("GetShortPathNameW", given + "|" + std::to_string(size))) return 0;
  if (!longPath) {
    sim::detail::SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The table knows full paths without the prefix; the answer carries the prefix of the question.
  std::string prefix, path = given;
  if (given.rfind(SharePrefix, 0) == 0) {
    prefix = SharePrefix;
    path = "\\\\" + given.substr(SharePrefix.size());
  } else if (given.rfind(LongPrefix, 0) == 0) {
    prefix = LongPrefix;
    path = given.substr(LongPrefix.size());
  }
  if (prefix.empty() && WideOf(path).size() >= MAX_PATH) {
    sim::detail::SetError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  const auto& table = sim::detail::W().shortNames;
  auto found = table.find(path);
  std::string answer = found != table.end() ? found->second : path;
  if (prefix == SharePrefix)
    answer = prefix + answer.substr(2);
  else
    answer = prefix + answer;
  const std::vector<WCHAR> wide = WideOf(answer);
  if (size < wide.size() + 1) return DWORD(wide.size() + 1);
  std::copy(wide.begin(), wide.end(), shortPath);
  shortPath[wide.size()] = 0;
  return DWORD(wide.size());
}
