/*
 * Converts paths to absolute native form and creates a chain of folders. Both functions first
 * convert the path through posix::NativePath, then split the native path with Components.
 * Components drops empty and "." parts but keeps "..". FullPathName puts the working directory in
 * front of a relative path and rejoins the parts with single slashes. CreateDirectoryTree calls
 * mkdir on each growing prefix and treats names that already exist as passed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/directory_tree.h"
#include "platform/fault_point.h"
#include "platform/posix/errno_to_win32.h"
#include "platform/posix/native_path.h"

namespace platform {
namespace {

// Splits at '/' into views of `path`, which must outlive the result. For example, "/a//./b/" gives
// {"a","b"} and "a/../b" gives {"a","..","b"}.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t next = path.find('/', at);
    const std::size_t end = next == std::string_view::npos ? path.size() : next;
    const std::string_view part = path.substr(at, end - at);
    // ".." is kept: only the kernel knows where it leads through a link.
    if (!part.empty() && part != ".") parts.push_back(part);
    // When no slash is left, end is the size, so at passes the end and the loop stops.
    at = end + 1;
  }
  return parts;
}

}  // namespace

Win32Error FullPathName(const std::string& path, std::string& full) {
  std::string native;
  if (const Win32Error error = posix::NativePath(path, native)) return error;
  std::string absolute;
  if (native.front() != '/') {
    std::vector<char> buffer(4096);
    // getcwd fails with ERANGE while the buffer is too small. The buffer doubles from 4096, and 2
    // MiB is the last size tried before the error is returned.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE || buffer.size() > (1u << 20)) {
        return posix::Win32ErrorFromErrno(errno, posix::ErrnoContext::kDirectory);
      }
      buffer.resize(buffer.size() * 2);
    }
    absolute = buffer.data();
    absolute += '/';
  }
  absolute += native;
  full.clear();
  for (const std::string_view part : Components(absolute)) {
    full += '/';
    full += part;
  }
  // Every part was dropped, as for "/" or "/.", so the root is returned.
  if (full.empty()) full = "/";
  return kErrorSuccess;
}

Win32Error CreateDirectoryTree(const std::string& path) {
  std::string native;
  if (const Win32Error error = posix::NativePath(path, native)) return error;
  const std::vector<std::string_view> parts = Components(native);
  if (parts.empty()) return kErrorAlreadyExists;  // "/" itself
  // A relative path is built from ".", so "a/b" makes "./a" and then "./a/b".
  std::string prefix = native.front() == '/' ? "" : ".";
  bool created = false;
  for (const std::string_view part : parts) {
    prefix += '/';
    prefix += part;
    if (const Win32Error injected = fault::FailureOf(FaultKind::kMakeDirectory)) return injected;
    if (::mkdir(prefix.c_str(), 0700) == 0) {
      created = true;
      continue;
    }
    if (errno == EEXIST) {
      // Only the last component's outcome decides the result, so an existing final name returns
      // kErrorAlreadyExists.
      created = false;
      continue;  // an existing parent, or the folder itself
    }
    return posix::Win32ErrorFromErrno(errno, posix::ErrnoContext::kDirectory);
  }
  return created ? kErrorSuccess : kErrorAlreadyExists;
}

}  // namespace platform
