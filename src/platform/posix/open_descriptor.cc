#include "platform/posix/open_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::posix {
namespace {

// Whether a file of `mode` may be opened; 0 or the refusal.
Win32Error CheckType(mode_t mode, ErrnoContext context, FolderOpening folders) {
  if (S_ISREG(mode)) return kErrorSuccess;
  if (S_ISDIR(mode)) {
    return folders == FolderOpening::kAccepted ? kErrorSuccess
                                               : Win32ErrorFromErrno(EISDIR, context);
  }
  return kErrorCantAccessFile;
}

}  // namespace

Win32Error OpenDescriptor(const std::string& native, int flags, ErrnoContext context,
                          FolderOpening folders, int& descriptor) {
  descriptor = -1;
  // A device is not even opened: opening some acts (a watchdog starts counting down). A name that
  // does not exist yet is left to the open; a final link is looked at as the open will treat it.
  struct stat before {};
  const int looked = (flags & O_NOFOLLOW) != 0 ? ::lstat(native.c_str(), &before)
                                               : ::stat(native.c_str(), &before);
  if (looked == 0 && !S_ISLNK(before.st_mode)) {
    if (const Win32Error refused = CheckType(before.st_mode, context, folders)) return refused;
  }

  const int fd = ::open(native.c_str(), flags | O_NONBLOCK, 0600);
  if (fd < 0) {
    return context == ErrnoContext::kFile ? Win32ErrorFromOpenErrno(errno, native)
                                          : Win32ErrorFromErrno(errno, context);
  }
  struct stat after {};
  Win32Error error = kErrorSuccess;
  if (::fstat(fd, &after) != 0) {
    error = Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  } else {
    error = CheckType(after.st_mode, context, folders);
  }
  if (error == kErrorSuccess) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
      error = Win32ErrorFromErrno(errno, ErrnoContext::kFile);
    }
  }
  if (error != kErrorSuccess) {
    ::close(fd);
    return error;
  }
  descriptor = fd;
  return kErrorSuccess;
}

}  // namespace platform::posix
