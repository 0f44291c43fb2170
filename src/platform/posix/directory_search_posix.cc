#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/directory_search.h"
#include "platform/fault_point.h"
#include "platform/posix/errno_to_win32.h"
#include "platform/posix/native_path.h"
#include "platform/reparse_point.h"

namespace platform {

struct DirectorySearch::State {
  ~State() {
    if (dir != nullptr) ::closedir(dir);
  }
  DIR* dir = nullptr;
};

namespace {

// The folder part of "folder/*" or "folder\*".
bool FolderOfPattern(const std::string& pattern, std::string& folder) {
  if (pattern.size() < 3 || pattern.back() != '*') return false;
  const char separator = pattern[pattern.size() - 2];
  if (separator != '/' && separator != '\\') return false;
  folder = pattern.substr(0, pattern.size() - 2);
  return true;
}

// The attributes FindFirstFileW reports: a symbolic link is a reparse point, and also a folder when
// it points at one.
std::uint32_t EntryAttributes(int dirFd, const char* name) {
  struct stat st {};
  // An entry that cannot be inspected, such as one removed meanwhile, reads as normal.
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return kFileAttributeNormal;
  std::uint32_t attributes = 0;
  if (S_ISLNK(st.st_mode)) {
    attributes |= kFileAttributeReparsePoint;
    struct stat target {};
    // Whether a link counts as a folder is decided by following it; a broken link is only a
    // reparse point.
    if (::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
      attributes |= kFileAttributeDirectory;
    }
  } else if (S_ISDIR(st.st_mode)) {
    attributes |= kFileAttributeDirectory;
  } else if ((st.st_mode & S_IWUSR) == 0) {
    attributes |= kFileAttributeReadOnly;
  }
  return attributes == 0 ? kFileAttributeNormal : attributes;
}

}  // namespace

DirectorySearch::DirectorySearch() = default;
DirectorySearch::~DirectorySearch() = default;

Win32Error DirectorySearch::Start(const std::string& pattern) {
  // The earlier search is closed first, so after a failed Start, Next returns kErrorInvalidHandle.
  state_.reset();
  std::string folder;
  if (!FolderOfPattern(pattern, folder)) return kErrorInvalidParameter;
  std::string native;
  if (Win32Error error = posix::NativePath(folder.empty() ? "/" : folder, native)) return error;
  if (const Win32Error injected = fault::FailureOf(FaultKind::kListDirectory)) return injected;
  DIR* dir = ::opendir(native.c_str());
  if (dir == nullptr) {
    // The folder is the path part of the pattern, as FindFirstFileW sees it.
    if (errno == ENOENT) return kErrorPathNotFound;
    if (errno == ENOTDIR) return kErrorDirectory;
    return posix::Win32ErrorFromErrno(errno, posix::ErrnoContext::kFile);
  }
  state_ = std::make_unique<State>();
  state_->dir = dir;
  return kErrorSuccess;
}

Win32Error DirectorySearch::Next(DirectoryEntry& entry) {
  if (state_ == nullptr) return kErrorInvalidHandle;
  // errno is cleared so that a null result can tell the end of the folder from a read error.
  errno = 0;
  const struct dirent* found = ::readdir(state_->dir);
  if (found == nullptr) {
    return errno == 0 ? kErrorNoMoreFiles
                      : posix::Win32ErrorFromErrno(errno, posix::ErrnoContext::kFile);
  }
  entry.name = found->d_name;
  entry.attributes = EntryAttributes(::dirfd(state_->dir), found->d_name);
  return kErrorSuccess;
}

}  // namespace platform
