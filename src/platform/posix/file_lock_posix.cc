#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_lock.h"
#include "platform/posix/errno_to_win32.h"
#include "platform/posix/native_path.h"
#include "platform/posix/open_descriptor.h"

namespace platform {
namespace {

using posix::ErrnoContext;
using posix::Win32ErrorFromErrno;

// Holders that remove the file between our open and our lock make us try again; each retry means
// another holder came and went, so a few are plenty.
constexpr int kMostLockAttempts = 8;

// Whether `native` still names the file open at `descriptor`.
bool StillNamed(int descriptor, const std::string& native) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(descriptor, &opened) != 0 || ::lstat(native.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

void FileLock::Release() {
  if (handle_ == kInvalid) return;
  // Removed while still locked: whoever opened it meanwhile finds it gone once it gets the lock.
  ::unlink(nativePath_.c_str());
  ::close(static_cast<int>(std::exchange(handle_, kInvalid)));
}

Win32Error TryLockFile(const std::string& path, FileLock& lock) {
  std::string native;
  if (const Win32Error error = posix::NativePath(path, native)) return error;
  for (int attempt = 0; attempt < kMostLockAttempts; ++attempt) {
    int descriptor = -1;
    if (const Win32Error error = posix::OpenDescriptor(
            native, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, ErrnoContext::kCreatedFile,
            posix::FolderOpening::kRefused, descriptor)) {
      return error;
    }
    int locked;
    do {
      locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int error = errno;
      ::close(descriptor);
      return Win32ErrorFromErrno(error, ErrnoContext::kLock);
    }
    if (StillNamed(descriptor, native)) {
      lock = FileLock(descriptor, native);
      return kErrorSuccess;
    }
    ::close(descriptor);
  }
  return kErrorSharingViolation;
}

}  // namespace platform
