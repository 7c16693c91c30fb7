// Names: the full path of a name against the current folder, and the short names of long paths, as
// a volume that keeps 8.3 names gives them.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "sim/world.h"

namespace {

using sim::detail::Utf8Of;
using sim::detail::WideOf;

const std::string LongPrefix = "\\\\?\\";
const std::string SharePrefix = "\\\\?\\UNC\\";

bool IsDriveLetter(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// The root of a full path ("D:\" or "\\server\share\") and the segments after it.
void SplitFull(const std::string& full, std::string& root, std::vector<std::string>& segments) {
  size_t start = 3;
  if (full.rfind("\\\\", 0) == 0) {
    // \\server\share is the root of a share; ".." never climbs above it.
    size_t server = full.find('\\', 2);
    size_t share = server == std::string::npos ? std::string::npos : full.find('\\', server + 1);
    start = share == std::string::npos ? full.size() : share + 1;
    root = full.substr(0, start);
    if (root.back() != '\\') root += '\\';
  } else {
    root = full.substr(0, 3);
  }
  for (size_t at = start; at <= full.size();) {
    size_t end = full.find('\\', at);
    if (end == std::string::npos) end = full.size();
    segments.push_back(full.substr(at, end - at));
    at = end + 1;
  }
}

// The full path of a name, as the documented normalisation gives it: relative to the current
// folder or its drive's root, '/' as '\', runs of separators as one, "." and ".." taken out, a
// segment's single closing period dropped, and the path's closing periods and blanks dropped
// unless it ends in a separator. A name with the "\\?\" prefix stays as it is.
std::string FullPathOf(std::string name) {
  if (name.rfind(LongPrefix, 0) == 0) return name;
  std::replace(name.begin(), name.end(), '/', '\\');
  const std::string& current = sim::detail::W().currentFolder;
  std::string full;
  if (name.rfind("\\\\", 0) == 0)
    full = name;
  else if (name.size() >= 3 && IsDriveLetter(name[0]) && name[1] == ':' && name[2] == '\\')
    full = name;
  else if (name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == ':')
    full = std::toupper((unsigned char)name[0]) == std::toupper((unsigned char)current[0])
               ? current + "\\" + name.substr(2)
               : name.substr(0, 2) + "\\" + name.substr(2);
  else if (name[0] == '\\')
    full = current.substr(0, 2) + name;
  else
    full = current + "\\" + name;
  const bool closingSeparator = full.back() == '\\';
  std::string root;
  std::vector<std::string> segments, kept;
  SplitFull(full, root, segments);
  for (std::string& segment : segments) {
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    if (segment.size() >= 2 && segment.back() == '.' && segment[segment.size() - 2] != '.')
      segment.pop_back();
    kept.push_back(segment);
  }
  std::string result = root;
  for (size_t i = 0; i < kept.size(); ++i) result += (i ? "\\" : "") + kept[i];
  if (closingSeparator && !kept.empty()) result += '\\';
  if (!closingSeparator)
    while (result.size() > root.size() && (result.back() == '.' || result.back() == ' ')) result.pop_back();
  return result;
}

}  // namespace

namespace sim {

void SetShortName(const std::string& longPath, const std::string& shortPath) {
  detail::W().shortNames[longPath] = shortPath;
}

void SetCurrentFolder(const std::string& folder) {
  detail::W().currentFolder = folder;
}

}  // namespace sim

DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
  const std::string given = Utf8Of(name);
  if (sim::detail::CallFails("GetFullPathNameW", given + "|" + std::to_string(size))) return 0;
  if (!name) {
    sim::detail::SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!*name) {
    sim::detail::SetError(ERROR_INVALID_NAME);
    return 0;
  }
  const std::u16string full = WideOf(FullPathOf(given));
  if (!sim::detail::CopyWide(full, buffer, size)) return DWORD(full.size() + 1);
  if (filePart) {
    size_t last = full.rfind(u'\\');
    *filePart = last == std::u16string::npos || last + 1 == full.size() ? nullptr : buffer + last + 1;
  }
  return DWORD(full.size());
}

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size) {
  const std::string given = Utf8Of(longPath);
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
  if (!sim::detail::CopyWide(wide, shortPath, size)) return DWORD(wide.size() + 1);
  return DWORD(wide.size());
}
