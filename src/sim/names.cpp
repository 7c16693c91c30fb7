// Short names of long paths, as a volume that keeps 8.3 names gives them.
#include <algorithm>
#include <string>

#include "sim/world.h"

namespace {

// Wide text as UTF-8, for the log and the table: the names of the tests are plain text.
std::string Utf8Of(const WCHAR* wide) {
  std::u16string text;
  for (; *wide; ++wide) text += char16_t(*wide);
  return sim::detail::Narrow(CP_UTF8, text);
}

std::u16string WideOf(const std::string& text) {
  std::u16string wide;
  sim::detail::Widen(CP_UTF8, text, wide);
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
  const std::u16string wide = WideOf(answer);
  if (size < wide.size() + 1) return DWORD(wide.size() + 1);
  std::copy(wide.begin(), wide.end(), shortPath);
  shortPath[wide.size()] = 0;
  return DWORD(wide.size());
}
