// Files: the real file system under the current directory, behind Win32 handles with sharing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim/world.h"

namespace sim {
namespace detail {
namespace {

std::string PosixPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool SameText(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::toupper((unsigned char)a[i]) != std::toupper((unsigned char)b[i])) return false;
  return i == a.size() && !b[i];
}

// Whether an open with (access, share) is refused by a handle already open with (heldAccess, heldShare).
// A handle without read or write access takes no part in sharing, on either side.
bool Conflicts(DWORD access, DWORD share, DWORD heldAccess, DWORD heldShare) {
  const DWORD data = GENERIC_READ | GENERIC_WRITE;
  if (!(access & data) || !(heldAccess & data)) return false;
  auto refused = [](DWORD wanted, DWORD allowed) {
    return ((wanted & GENERIC_READ) && !(allowed & FILE_SHARE_READ)) ||
           ((wanted & GENERIC_WRITE) && !(allowed & FILE_SHARE_WRITE));
  };
  return refused(access, heldShare) || refused(heldAccess, share);
}

bool Shared(const struct stat& st, DWORD access, DWORD share) {
  const World& w = W();
  for (const auto& [value, h] : w.handles)
    if (h.kind == Kind::File && h.dev == st.st_dev && h.ino == st.st_ino &&
        Conflicts(access, share, h.access, h.share))
      return false;
  for (const auto& [path, holder] : w.holders)
    if (holder.dev == st.st_dev && holder.ino == st.st_ino &&
        Conflicts(access, share, GENERIC_READ | GENERIC_WRITE, 0))
      return false;
  return true;
}

HANDLE Failed(DWORD error) {
  SetError(error);
  return INVALID_HANDLE_VALUE;
}

// The error for a name that does not exist: its folder may be missing too.
DWORD MissingError(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

Handle* FileHandle(HANDLE file) {
  Handle* h = Find(file);
  if (!h || h->kind != Kind::File) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return h;
}

}  // namespace

Handle* Find(HANDLE h) {
  auto it = W().handles.find(uintptr_t(h));
  return it == W().handles.end() ? nullptr : &it->second;
}

std::string HandleName(HANDLE h) {
  const Handle* handle = Find(h);
  if (handle) return handle->name;
  if (!h) return "(null)";
  std::string name = "?";
  name += Hex(uintptr_t(h));
  return name;
}

void ResetFiles() {
  World& w = W();
  for (auto& [value, h] : w.handles)
    if (h.kind == Kind::File && h.fd >= 0) close(h.fd);
  w.handles.clear();  // handle values keep counting: a stale one never names a new object
  for (auto& [path, holder] : w.holders) close(holder.fd);
  w.holders.clear();
  w.errorMode = 0;
  w.readSizes.clear();
}

}  // namespace detail

using detail::W;

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  const std::filesystem::path p = detail::PosixPath(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("WriteFileBytes cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(detail::PosixPath(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(detail::PosixPath(path).c_str(), &st) == 0;
}

void HoldFile(const std::string& path) {
  const std::string p = detail::PosixPath(path);
  const int fd = open(p.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("HoldFile cannot hold " + path);
  }
  W().holders.push_back({p, detail::Holder{fd, st.st_dev, st.st_ino}});
}

void ReleaseFile(const std::string& path) {
  const std::string p = detail::PosixPath(path);
  struct stat st;
  const bool exists = stat(p.c_str(), &st) == 0;
  auto& holders = W().holders;
  for (auto it = holders.begin(); it != holders.end();) {
    const bool same = exists ? (it->second.dev == st.st_dev && it->second.ino == st.st_ino) : it->first == p;
    if (same) {
      close(it->second.fd);
      it = holders.erase(it);
    } else {
      ++it;
    }
  }
}

void SetReadOnly(const std::string& path, bool readOnly) {
  const std::string p = detail::PosixPath(path);
  struct stat st;
  if (stat(p.c_str(), &st) != 0) throw std::runtime_error("SetReadOnly: no file " + path);
  const mode_t mode = readOnly ? (st.st_mode & ~mode_t(0222)) : (st.st_mode | S_IWUSR);
  chmod(p.c_str(), mode & 07777);
}

std::vector<std::string> ReadSizes() {
  return W().readSizes;
}

int OpenFiles() {
  int n = 0;
  for (const auto& [value, h] : W().handles) n += h.kind == detail::Kind::File;
  return n;
}

UINT ErrorMode() {
  return W().errorMode;
}

}  // namespace sim

// ---- Win32: files.

using sim::detail::CallFails;
using sim::detail::Failed;
using sim::detail::Handle;
using sim::detail::Kind;
using sim::detail::Log;
using sim::detail::SetError;

UINT SetErrorMode(UINT mode) {
  const UINT previous = sim::detail::W().errorMode;
  Log("SetErrorMode", sim::detail::Hex(mode) + "|" + sim::detail::Hex(previous));
  sim::detail::W().errorMode = mode;
  return previous;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flags, HANDLE) {
  if (CallFails("CreateFileA", std::string(name ? name : "(null)") + "|" + sim::detail::Hex(access) + "|" +
                                   sim::detail::Hex(share) + "|" + std::to_string(disposition) + "|" +
                                   sim::detail::Hex(flags)))
    return INVALID_HANDLE_VALUE;
  if (!name) return Failed(ERROR_INVALID_PARAMETER);
  const std::string given = name;
  if (given.empty()) return Failed(ERROR_PATH_NOT_FOUND);
  if (sim::detail::SameText(given, "CONIN$") || sim::detail::SameText(given, "CONOUT$")) {
    HANDLE console =
        sim::detail::OpenConsoleByName(sim::detail::SameText(given, "CONIN$") ? "CONIN$" : "CONOUT$");
    if (!console) return Failed(ERROR_INVALID_HANDLE);
    SetError(ERROR_SUCCESS);
    return console;
  }
  if (given.size() >= MAX_PATH) return Failed(ERROR_FILENAME_EXCED_RANGE);
  for (unsigned char ch : given)
    if (ch < 32 || std::string("*?<>|\"").find(char(ch)) != std::string::npos)
      return Failed(ERROR_INVALID_NAME);
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return Failed(ERROR_INVALID_PARAMETER);
  if (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) return Failed(ERROR_INVALID_PARAMETER);

  const std::string path = sim::detail::PosixPath(given);
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (!exists) {
    if (errno == ENOTDIR) return Failed(ERROR_PATH_NOT_FOUND);
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)
      return Failed(sim::detail::MissingError(path));
  } else {
    if (!S_ISREG(st.st_mode)) return Failed(ERROR_ACCESS_DENIED);  // a folder is no file
    if (disposition == CREATE_NEW) return Failed(ERROR_FILE_EXISTS);
    const bool readOnly = (st.st_mode & 0222) == 0;
    const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    if (readOnly && ((access & GENERIC_WRITE) || truncates)) return Failed(ERROR_ACCESS_DENIED);
    if (!sim::detail::Shared(st, access, share)) return Failed(ERROR_SHARING_VIOLATION);
  }

  int mode = O_RDONLY;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
    mode = O_RDWR;
  else if (access & GENERIC_WRITE)
    mode = O_WRONLY;
  const int fd = open(path.c_str(), mode | O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL), 0666);
  if (fd < 0) return Failed(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
  if (exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0) {
    close(fd);
    return Failed(ERROR_ACCESS_DENIED);
  }
  fstat(fd, &st);

  sim::detail::World& w = sim::detail::W();
  Handle h;
  h.kind = Kind::File;
  h.name = given;
  h.fd = fd;
  h.access = access;
  h.share = share;
  h.dev = st.st_dev;
  h.ino = st.st_ino;
  const uintptr_t value = w.nextHandle;
  w.nextHandle += 4;
  w.handles[value] = h;
  SetError(exists && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                  : ERROR_SUCCESS);
  return (HANDLE)value;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (CallFails("ReadFile", sim::detail::HandleName(file) + "|" + std::to_string(toRead))) return FALSE;
  sim::detail::World& w = sim::detail::W();
  Handle* h = sim::detail::Find(file);
  if (h && h->kind == Kind::File) w.readSizes.push_back(h->name + ":" + std::to_string(toRead));
  if (read) *read = 0;
  if (!h || ((h->kind == Kind::ConsoleIn || h->kind == Kind::ConsoleOut))) {
    SetError(ERROR_INVALID_HANDLE);  // reading bytes from the console is not modelled
    return FALSE;
  }
  if (!read || overlapped || (toRead > 0 && !buffer)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (h->kind == Kind::Redirected) {
    if (h->std != 0) {
      SetError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    return TRUE;  // redirected input is empty: at its end at once
  }
  if (!(h->access & GENERIC_READ)) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD done = 0;
  while (done < toRead) {
    const ssize_t n = ::read(h->fd, static_cast<char*>(buffer) + done, toRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetError(ERROR_READ_FAULT);
      return FALSE;
    }
    if (n == 0) break;
    done += DWORD(n);
  }
  *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  const sim::FaultKind fault =
      sim::detail::CallFault("WriteFile", sim::detail::HandleName(file) + "|" + std::to_string(toWrite));
  if (fault == sim::FaultKind::Fails) return FALSE;
  sim::detail::World& w = sim::detail::W();
  Handle* h = sim::detail::Find(file);
  if (written) *written = 0;
  if (!h || h->kind == Kind::ConsoleIn || (h->kind == Kind::ConsoleOut && w.noConsole)) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!written || overlapped || (toWrite > 0 && !buffer)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (fault != sim::FaultKind::None && h->kind != Kind::File) return FALSE;  // half a write is a file's
  const char* bytes = static_cast<const char*>(buffer);
  if (h->kind == Kind::ConsoleOut) {
    sim::detail::ConsoleWriteBytes(bytes, toWrite);
    *written = toWrite;
    return TRUE;
  }
  if (h->kind == Kind::Redirected) {
    if (h->std == 0) {
      SetError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    w.redirectedBytes[h->std].append(bytes, toWrite);
    *written = toWrite;
    return TRUE;
  }
  if (!(h->access & GENERIC_WRITE)) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A full disk takes only the first half of the bytes, and the call reports the failure.
  const bool whole = fault == sim::FaultKind::None;
  const DWORD error = whole ? ERROR_DISK_FULL : w.lastError;  // a fault's own, set when it was logged
  const DWORD wanted = whole ? toWrite : toWrite / 2;
  DWORD done = 0;
  while (done < wanted) {
    const ssize_t n = ::write(h->fd, bytes + done, wanted - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += DWORD(n);
  }
  *written = done;
  if (done < toWrite) {
    SetError(error);
    return FALSE;
  }
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  if (CallFails("SetFilePointer", sim::detail::HandleName(file) + "|" + std::to_string(distance) + "|" +
                                      (distanceHigh ? std::to_string(*distanceHigh) : std::string("(null)")) +
                                      "|" + std::to_string(method)))
    return INVALID_SET_FILE_POINTER;
  Handle* h = sim::detail::FileHandle(file);
  if (!h) return INVALID_SET_FILE_POINTER;
  const int64_t move = distanceHigh ? int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance))
                                    : int64_t(distance);
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = lseek(h->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    fstat(h->fd, &st);
    base = st.st_size;
  } else if (method != FILE_BEGIN) {
    SetError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  const int64_t target = base + move;
  if (target < 0) {
    SetError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  if (!distanceHigh && target > int64_t(0xFFFFFFFE)) {  // the low 32 bits alone could not tell it
    SetError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  lseek(h->fd, off_t(target), SEEK_SET);
  if (distanceHigh) *distanceHigh = LONG(target >> 32);
  SetError(ERROR_SUCCESS);
  return DWORD(uint64_t(target) & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE file) {
  if (CallFails("SetEndOfFile", sim::detail::HandleName(file))) return FALSE;
  Handle* h = sim::detail::FileHandle(file);
  if (!h) return FALSE;
  if (!(h->access & GENERIC_WRITE)) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (ftruncate(h->fd, lseek(h->fd, 0, SEEK_CUR)) != 0) {
    SetError(ERROR_DISK_FULL);
    return FALSE;
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE object) {
  if (CallFails("CloseHandle", sim::detail::HandleName(object))) return FALSE;
  Handle* h = sim::detail::Find(object);
  if (!h) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (h->kind == Kind::File) close(h->fd);
  sim::detail::W().handles.erase(uintptr_t(object));
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  const std::string given = sim::detail::Utf8Of(name);
  if (CallFails("GetFileAttributesW", given)) return INVALID_FILE_ATTRIBUTES;
  if (!name || !*name) {
    SetError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (sim::detail::WideOf(given).size() >= MAX_PATH) {
    SetError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_FILE_ATTRIBUTES;
  }
  const std::string path = sim::detail::PosixPath(given);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetError(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : sim::detail::MissingError(path));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (st.st_mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}
