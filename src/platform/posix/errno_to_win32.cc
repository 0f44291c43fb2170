#include "platform/posix/errno_to_win32.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform::posix {
namespace {

// Readings that only one kind of call gives an errno value. Looked at first.
struct ContextMapping {
  int error;
  ErrnoContext context;
  Win32Error code;
};

constexpr ContextMapping kContextMappings[] = {
    {ENOENT, ErrnoContext::kCreatedFile, kErrorPathNotFound},
    {ENOENT, ErrnoContext::kDirectory, kErrorPathNotFound},
    {ENOENT, ErrnoContext::kRemoveDirectory, kErrorPathNotFound},
    {EEXIST, ErrnoContext::kDirectory, kErrorAlreadyExists},
    // RemoveDirectoryW on a name that is not a folder.
    {ENOTDIR, ErrnoContext::kRemoveDirectory, kErrorDirectory},
    // Our descriptors are checked before use, so a write's EBADF means one opened for reading:
    // WriteFile answers such a handle with "access denied".
    {EBADF, ErrnoContext::kWrite, kErrorAccessDenied},
    // lseek's only EINVAL for a valid origin is a position before the start.
    {EINVAL, ErrnoContext::kSeek, kErrorNegativeSeek},
    // ftruncate says EBADF or EINVAL for a descriptor not open for writing (the length, the
    // current position, is never negative); SetEndOfFile says "access denied".
    {EBADF, ErrnoContext::kTruncate, kErrorAccessDenied},
    {EINVAL, ErrnoContext::kTruncate, kErrorAccessDenied},
    // A non-blocking exclusive lock held by another opener: the share-exclusive open is refused.
    {EWOULDBLOCK, ErrnoContext::kLock, kErrorSharingViolation},
};

// The reading of every other call.
struct ErrnoMapping {
  int error;
  Win32Error code;
};

constexpr ErrnoMapping kErrnoMappings[] = {
    {ENOENT, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {EROFS, kErrorWriteProtect},
    {EEXIST, kErrorFileExists},
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull},
    {EFBIG, kErrorFileTooLarge},  // past the file size limit
    {ENOTEMPTY, kErrorDirNotEmpty},
    {EISDIR, kErrorAccessDenied},  // a folder opened as a file
    {ENAMETOOLONG, kErrorFilenameExcedRange},
    {ELOOP, kErrorCantResolveFilename},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {ENOMEM, kErrorNotEnoughMemory},
    {EBADF, kErrorInvalidHandle},
    {EINVAL, kErrorInvalidParameter},
    {EBUSY, kErrorBusy},
    {ETXTBSY, kErrorSharingViolation},
    {EWOULDBLOCK, kErrorLockViolation},
    {EPIPE, kErrorBrokenPipe},
    {EIO, kErrorIoDevice},
    {ENOTSUP, kErrorNotSupported},
    // A FIFO without a reader, a socket, a device that is not there: no file to use.
    {ENXIO, kErrorCantAccessFile},
};

}  // namespace

Win32Error Win32ErrorFromErrno(int error, ErrnoContext context) {
  for (const ContextMapping& mapping : kContextMappings) {
    if (mapping.error == error && mapping.context == context) return mapping.code;
  }
  for (const ErrnoMapping& mapping : kErrnoMappings) {
    if (mapping.error == error) return mapping.code;
  }
  return kErrorInvalidParameter;
}

Win32Error Win32ErrorFromOpenErrno(int error, const std::string& native) {
  if (error == ENOENT) {
    const std::size_t slash = native.find_last_of('/');
    struct stat parent {};
    if (slash != std::string::npos && slash > 0 &&
        ::stat(native.substr(0, slash).c_str(), &parent) != 0) {
      return kErrorPathNotFound;
    }
  }
  return Win32ErrorFromErrno(error, ErrnoContext::kFile);
}

}  // namespace platform::posix
