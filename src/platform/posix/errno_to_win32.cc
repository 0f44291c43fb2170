#include "platform/posix/errno_to_win32.h"

#include <cerrno>

namespace platform::posix {
namespace {

struct ErrnoMapping {
  int error;
  Win32Error asFile;
  Win32Error asCreatedFile;
  Win32Error asDirectory;
};

constexpr ErrnoMapping kErrnoMappings[] = {
    {ENOENT, kErrorFileNotFound, kErrorPathNotFound, kErrorPathNotFound},
    {ENOTDIR, kErrorPathNotFound, kErrorPathNotFound, kErrorPathNotFound},
    {EACCES, kErrorAccessDenied, kErrorAccessDenied, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied, kErrorAccessDenied, kErrorAccessDenied},
    {EROFS, kErrorWriteProtect, kErrorWriteProtect, kErrorWriteProtect},
    {EEXIST, kErrorFileExists, kErrorFileExists, kErrorAlreadyExists},
    {ENOSPC, kErrorDiskFull, kErrorDiskFull, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull, kErrorDiskFull, kErrorDiskFull},
    {ENOTEMPTY, kErrorDirNotEmpty, kErrorDirNotEmpty, kErrorDirNotEmpty},
    {EISDIR, kErrorAccessDenied, kErrorAccessDenied, kErrorAccessDenied},
    {ENAMETOOLONG, kErrorFilenameExcedRange, kErrorFilenameExcedRange, kErrorFilenameExcedRange},
    {ELOOP, kErrorCantResolveFilename, kErrorCantResolveFilename, kErrorCantResolveFilename},
    {EMFILE, kErrorTooManyOpenFiles, kErrorTooManyOpenFiles, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles, kErrorTooManyOpenFiles, kErrorTooManyOpenFiles},
    {ENOMEM, kErrorNotEnoughMemory, kErrorNotEnoughMemory, kErrorNotEnoughMemory},
    {EBADF, kErrorInvalidHandle, kErrorInvalidHandle, kErrorInvalidHandle},
    {EINVAL, kErrorInvalidParameter, kErrorInvalidParameter, kErrorInvalidParameter},
    {EBUSY, kErrorBusy, kErrorBusy, kErrorBusy},
    {ETXTBSY, kErrorSharingViolation, kErrorSharingViolation, kErrorSharingViolation},
    {EWOULDBLOCK, kErrorLockViolation, kErrorLockViolation, kErrorLockViolation},
    {EPIPE, kErrorBrokenPipe, kErrorBrokenPipe, kErrorBrokenPipe},
    {EIO, kErrorIoDevice, kErrorIoDevice, kErrorIoDevice},
    {ENOTSUP, kErrorNotSupported, kErrorNotSupported, kErrorNotSupported},
};

}  // namespace

Win32Error Win32ErrorFromErrno(int error, ErrnoContext context) {
  for (const ErrnoMapping& mapping : kErrnoMappings) {
    if (mapping.error == error) {
      switch (context) {
        case ErrnoContext::kFile:
          return mapping.asFile;
        case ErrnoContext::kCreatedFile:
          return mapping.asCreatedFile;
        case ErrnoContext::kDirectory:
          return mapping.asDirectory;
      }
    }
  }
  return kErrorInvalidParameter;
}

}  // namespace platform::posix
