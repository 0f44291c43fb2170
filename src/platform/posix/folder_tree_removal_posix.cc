#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fault_point.h"
#include "platform/folder_tree_removal.h"
#include "platform/posix/errno_to_win32.h"
#include "platform/posix/native_path.h"

namespace platform {
namespace {

using posix::ErrnoContext;
using posix::Win32ErrorFromErrno;

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Keeps the first error.
void Note(Win32Error& first, Win32Error error) {
  if (first == kErrorSuccess) first = error;
}

// The names in the folder open at `descriptor` (which stays open), without "." and "..".
Win32Error ListNames(int descriptor, std::vector<std::string>& names) {
  const int listing = ::dup(descriptor);
  if (listing < 0) return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    const int error = errno;
    ::close(listing);
    return Win32ErrorFromErrno(error, ErrnoContext::kFile);
  }
  ::rewinddir(dir);  // the duplicate shares its position with `descriptor`
  Win32Error result = kErrorSuccess;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) result = Win32ErrorFromErrno(errno, ErrnoContext::kFile);
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return result;
}

Win32Error EmptyFolder(int descriptor, int depth);

// Removes the entry `name` of the folder open at `parent`: a folder with everything in it,
// anything else (a symbolic link included) as itself.
Win32Error RemoveEntry(int parent, const std::string& name, int depth) {
  struct stat info {};
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? kErrorSuccess : Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  }
  if (!S_ISDIR(info.st_mode)) {
    if (const Win32Error injected = fault::FailureOf(FaultKind::kRemoveFile)) return injected;
    if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return kErrorSuccess;
    return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  }
  if (depth >= kMostRemovedFolderDepth) return kErrorFilenameExcedRange;
  // O_NOFOLLOW: a link swapped in since the look is refused (ELOOP/ENOTDIR), never followed.
  const int child = ::openat(parent, name.c_str(), kFolderOpenFlags);
  if (child < 0) {
    if (errno == ELOOP || errno == ENOTDIR) {
      if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return kErrorSuccess;
    }
    return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  }
  Win32Error result = EmptyFolder(child, depth + 1);
  ::close(child);
  if (const Win32Error injected = fault::FailureOf(FaultKind::kRemoveDirectory)) {
    Note(result, injected);
  } else if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    Note(result, Win32ErrorFromErrno(errno, ErrnoContext::kRemoveDirectory));
  }
  return result;
}

// Removes everything in the folder open at `descriptor`. The names are read first and removed
// after, so that the removal never disturbs the listing.
Win32Error EmptyFolder(int descriptor, int depth) {
  std::vector<std::string> names;
  Win32Error result = ListNames(descriptor, names);
  for (const std::string& name : names) Note(result, RemoveEntry(descriptor, name, depth));
  return result;
}

}  // namespace

Win32Error RemoveFolderContents(const std::string& folder) {
  std::string native;
  if (Win32Error error = posix::NativePath(folder, native)) return error;
  if (native.empty()) return kErrorPathNotFound;
  const int descriptor = ::open(native.c_str(), kFolderOpenFlags);
  if (descriptor < 0) {
    // A link in the folder's place is not followed.
    if (errno == ELOOP) return kErrorDirectory;
    return Win32ErrorFromErrno(errno, ErrnoContext::kRemoveDirectory);
  }
  const Win32Error result = EmptyFolder(descriptor, 0);
  ::close(descriptor);
  return result;
}

}  // namespace platform
