// Short names of long paths, as a volume that keeps 8.3 names gives them.
#include "sim/world.h"

namespace {

// Wide text as UTF-8, for the log and the table: the names of the tests are plain text.
std::string Utf8Of(const WCHAR* wide) {
  std::string out;
  for (; *wide; ++wide) {
    const unsigned c = *wide;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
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
  if (prefix.empty() && path.size() >= MAX_PATH) {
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
  if (size < answer.size() + 1) return DWORD(answer.size() + 1);
  for (size_t i = 0; i < answer.size(); ++i) shortPath[i] = WCHAR((unsigned char)answer[i]);
  shortPath[answer.size()] = 0;
  return DWORD(answer.size());
}
