/*
 * Answers Windows-style attribute and directory-entry queries from lstat, which describes a
 * symbolic link itself rather than its target. Both public functions go through LstatAttributes,
 * which converts the path to native form and builds the attribute bits. FindPathEntry then takes
 * the entry name from that native path.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/errno_to_win32.h"
#include "platform/posix/native_path.h"
#include "platform/reparse_point.h"

namespace platform {
namespace {

Win32Error LstatAttributes(const std::string& path, std::string& native,
                           std::uint32_t& attributes) {
  if (Win32Error error = posix::NativePath(path, native)) return error;
  struct stat st {};
  if (::lstat(native.c_str(), &st) != 0) {
    return posix::Win32ErrorFromErrno(errno, posix::ErrnoContext::kFile);
  }
  attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kFileAttributeDirectory;
  if (S_ISLNK(st.st_mode)) attributes |= kFileAttributeReparsePoint;
  // Read-only is reported only for regular files lacking the owner's write bit; folders and links
  // never get it.
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) attributes |= kFileAttributeReadOnly;
  if (attributes == 0) attributes = kFileAttributeNormal;
  return kErrorSuccess;
}

}  // namespace

Win32Error GetPathAttributes(const std::string& path, std::uint32_t& attributes) {
  std::string native;
  return LstatAttributes(path, native, attributes);
}

Win32Error FindPathEntry(const std::string& path, PathEntry& entry) {
  std::string native;
  std::uint32_t attributes = 0;
  if (Win32Error error = LstatAttributes(path, native, attributes)) return error;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  const std::size_t slash = native.find_last_of('/');
  entry.name = slash == std::string::npos || native.size() == 1 ? native : native.substr(slash + 1);
  entry.attributes = attributes;
  entry.reparseTag = (attributes & kFileAttributeReparsePoint) != 0 ? kReparseTagSymlink : 0;
  return kErrorSuccess;
}

}  // namespace platform
