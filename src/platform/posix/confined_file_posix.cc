/*
 * Creates, removes and re-permissions files and folders named by a path without following a
 * symbolic link anywhere along it. OpenParent converts the path to its native form and splits off
 * the final name. OpenFolderWithoutLinks then opens the parent one component at a time with
 * O_NOFOLLOW, starting from "/" or the working folder. Each public function then acts on the final
 * name relative to that folder descriptor through an *at call, and maps errno to a Win32 error.
 * Descriptor owns every descriptor opened on the way, so each early return closes them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/confined_file.h"
#include "platform/fault_point.h"
#include "platform/posix/errno_to_win32.h"
#include "platform/posix/native_path.h"
#include "platform/reparse_point.h"

namespace platform {
namespace {

using posix::ErrnoContext;
using posix::Win32ErrorFromErrno;

// Folders are opened only to be walked and to create in; O_PATH needs no read permission on them.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// Owns at most one descriptor, with -1 meaning none; Reset closes the held one before taking the
// new one, and Release hands it out without closing it.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(-1); }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Retries an open that a signal interrupted, so EINTR never reaches the caller; `mode` matters
// only together with O_CREAT.
int OpenAt(int folder, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(folder, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The error for a component that could not be opened as a folder: a symbolic link reads as a
// name the system cannot resolve (what following one with O_NOFOLLOW gives), anything else as
// errno says.
Win32Error FolderComponentError(int folder, const std::string& component) {
  // Saved first, because the fstatat below may overwrite errno.
  const int error = errno;
  struct stat st {};
  if (::fstatat(folder, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return kErrorCantResolveFilename;
  }
  return Win32ErrorFromErrno(error, ErrnoContext::kDirectory);
}

// Opens `folder` one component at a time from the root (or the working folder), never following
// a symbolic link.
Win32Error OpenFolderWithoutLinks(const std::string& folder, Descriptor& opened) {
  // The walk starts at "/" for an absolute path and at "." otherwise, and each later component is
  // opened relative to the one before it.
  Descriptor current(
      OpenAt(AT_FDCWD, !folder.empty() && folder[0] == '/' ? "/" : ".", kFolderFlags));
  if (current.get() < 0) return Win32ErrorFromErrno(errno, ErrnoContext::kDirectory);
  std::size_t at = 0;
  while (at < folder.size()) {
    std::size_t end = folder.find('/', at);
    if (end == std::string::npos) end = folder.size();
    const std::string component = folder.substr(at, end - at);
    at = end + 1;
    // Empty components, as in "a//b" or a trailing slash, and "." are skipped, so "/a//b/./c"
    // opens "/", a, b and c in turn.
    if (component.empty() || component == ".") continue;
    const int next = OpenAt(current.get(), component.c_str(), kFolderFlags);
    if (next < 0) return FolderComponentError(current.get(), component);
    current.Reset(next);
  }
  // Ownership moves to `opened` only after every component opened; on failure `opened` is left as
  // it was.
  opened.Reset(current.Release());
  return kErrorSuccess;
}

// The folder of `path`, opened without links, and the file's name in it.
Win32Error OpenParent(const std::string& path, Descriptor& folder, std::string& name) {
  std::string native;
  if (Win32Error error = posix::NativePath(path, native)) return error;
  const std::size_t slash = native.find_last_of('/');
  // For "dir/file.txt" the name is "file.txt" and the parent is "dir"; for "/x" the parent is "/";
  // for a bare "x" it is ".".
  name = slash == std::string::npos ? native : native.substr(slash + 1);
  // A path ending in "/" gives an empty name and is refused here, before any folder is opened.
  if (name.empty() || name == "." || name == "..") return kErrorInvalidName;
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : native.substr(0, slash);
  return OpenFolderWithoutLinks(parent, folder);
}

// Maps the access mode to open flags; a value outside the four cases falls through to read-only.
int AccessFlags(FileAccess access) {
  switch (access) {
    case FileAccess::kRead:
      return O_RDONLY;
    case FileAccess::kWrite:
      return O_WRONLY;
    case FileAccess::kReadWrite:
      return O_RDWR;
    case FileAccess::kAppend:
      return O_WRONLY | O_APPEND;
  }
  return O_RDONLY;
}

}  // namespace

Win32Error CreateConfinedFile(const std::string& path, FileAccess access,
                              FileDisposition disposition, unsigned /*share*/,
                              std::uint32_t attributes, File& file) {
  // Only the two creating dispositions are accepted; the sharing mode is not used on this
  // platform.
  if (disposition != FileDisposition::kCreateNew && disposition != FileDisposition::kCreateAlways) {
    return kErrorInvalidParameter;
  }
  // The injected failure is checked before any file system work.
  if (const Win32Error injected = fault::FailureOf(FaultKind::kOpenFile)) return injected;
  Descriptor folder;
  std::string name;
  if (Win32Error error = OpenParent(path, folder, name)) return error;
  if (disposition == FileDisposition::kCreateAlways) {
    // The old entry goes first, so that the exclusive create below replaces it; a link or a hard
    // link of that name is unlinked, never written through.
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      // An existing folder of that name is refused instead of being removed.
      if (S_ISDIR(st.st_mode)) return kErrorAccessDenied;
      // ENOENT is tolerated because the entry may disappear between the fstatat and the unlink.
      if (::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
        return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
      }
    }
  }
  // The read-only attribute creates the file as owner-read-only (0400), otherwise owner read-write
  // (0600); the process umask can narrow either mode further.
  const mode_t mode = (attributes & kFileAttributeReadOnly) != 0 ? 0400 : 0600;
  const int fd = OpenAt(folder.get(), name.c_str(),
                        AccessFlags(access) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return Win32ErrorFromErrno(errno, ErrnoContext::kCreatedFile);
  file = File(fd);
  return kErrorSuccess;
}

Win32Error MakeConfinedDirectory(const std::string& path) {
  Descriptor folder;
  std::string name;
  if (Win32Error error = OpenParent(path, folder, name)) return error;
  // Created owner-only (0700); a name that already exists fails with the mapped EEXIST.
  if (::mkdirat(folder.get(), name.c_str(), 0700) != 0) {
    return Win32ErrorFromErrno(errno, ErrnoContext::kDirectory);
  }
  return kErrorSuccess;
}

Win32Error SetConfinedFileAttributes(const std::string& path, std::uint32_t attributes) {
  Descriptor folder;
  std::string name;
  if (Win32Error error = OpenParent(path, folder, name)) return error;
  // O_NONBLOCK keeps the open from waiting when the name is a FIFO; fstat on the opened descriptor
  // then checks the very object that fchmod will change.
  const Descriptor fd(
      OpenAt(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  if (!S_ISREG(st.st_mode)) return kErrorAccessDenied;
  const bool readOnly = (attributes & kFileAttributeReadOnly) != 0;
  // Read-only clears every write bit, and writable adds only the owner's, keeping the other bits:
  // 0664 becomes 0444, and 0444 becomes 0644.
  const mode_t mode =
      readOnly ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits of st_mode.
  if (::fchmod(fd.get(), mode & 07777) != 0) return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  return kErrorSuccess;
}

Win32Error SetConfinedReadOnly(const std::string& path, bool readOnly) {
  return SetConfinedFileAttributes(path, readOnly ? kFileAttributeReadOnly : 0);
}

Win32Error RemoveConfinedFile(const std::string& path) {
  Descriptor folder;
  std::string name;
  if (Win32Error error = OpenParent(path, folder, name)) return error;
  // Path and parent errors come before the injected failure, which only stands in for the unlink
  // itself.
  if (const Win32Error injected = fault::FailureOf(FaultKind::kRemoveFile)) return injected;
  // With flag 0, unlinkat removes a link or file but fails on a folder.
  if (::unlinkat(folder.get(), name.c_str(), 0) != 0) {
    return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  }
  return kErrorSuccess;
}

}  // namespace platform
