#include "platform/posix/errno_to_win32.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using platform::posix::ErrnoContext;
using platform::posix::Win32ErrorFromErrno;

TEST(ErrnoToWin32Test, MapsByContext) {
  const struct {
    int error;
    platform::Win32Error asFile;
    platform::Win32Error asCreatedFile;
    platform::Win32Error asDirectory;
  } cases[] = {
      {ENOENT, 2, 3, 3},      {EEXIST, 80, 80, 183},         {EACCES, 5, 5, 5},
      {EPERM, 5, 5, 5},       {ENOSPC, 112, 112, 112},       {ENOTEMPTY, 145, 145, 145},
      {ENOTDIR, 3, 3, 3},     {ENAMETOOLONG, 206, 206, 206}, {EROFS, 19, 19, 19},
      {EFBIG, 223, 223, 223}, {12345, 87, 87, 87},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Win32ErrorFromErrno(c.error, ErrnoContext::kFile), c.asFile);
    EXPECT_EQ(Win32ErrorFromErrno(c.error, ErrnoContext::kCreatedFile), c.asCreatedFile);
    EXPECT_EQ(Win32ErrorFromErrno(c.error, ErrnoContext::kDirectory), c.asDirectory);
  }
}

// The errno values that one call gives a meaning of its own; in other calls they keep their
// usual reading.
TEST(ErrnoToWin32Test, ReadsSomeErrorsByTheCallThatFailed) {
  const struct {
    int error;
    ErrnoContext context;
    platform::Win32Error expected;
  } cases[] = {
      // write(2) on a descriptor opened for reading only: WriteFile's "access denied".
      {EBADF, ErrnoContext::kWrite, platform::kErrorAccessDenied},
      {EBADF, ErrnoContext::kFile, platform::kErrorInvalidHandle},
      {ENOSPC, ErrnoContext::kWrite, platform::kErrorDiskFull},
      // lseek(2) before the start of the file.
      {EINVAL, ErrnoContext::kSeek, platform::kErrorNegativeSeek},
      {EINVAL, ErrnoContext::kFile, platform::kErrorInvalidParameter},
      // ftruncate(2) on a descriptor opened for reading only says EBADF or EINVAL.
      {EBADF, ErrnoContext::kTruncate, platform::kErrorAccessDenied},
      {EINVAL, ErrnoContext::kTruncate, platform::kErrorAccessDenied},
      // rmdir(2) on a name that is not a folder: RemoveDirectoryW's ERROR_DIRECTORY.
      {ENOTDIR, ErrnoContext::kRemoveDirectory, platform::kErrorDirectory},
      {ENOENT, ErrnoContext::kRemoveDirectory, platform::kErrorPathNotFound},
      {ENOTEMPTY, ErrnoContext::kRemoveDirectory, platform::kErrorDirNotEmpty},
      {ENOTDIR, ErrnoContext::kDirectory, platform::kErrorPathNotFound},
      // A non-blocking exclusive lock that someone else holds: a sharing violation.
      {EWOULDBLOCK, ErrnoContext::kLock, platform::kErrorSharingViolation},
      {EWOULDBLOCK, ErrnoContext::kFile, platform::kErrorLockViolation},
      // Opening a FIFO without a reader, or a socket.
      {ENXIO, ErrnoContext::kFile, platform::kErrorCantAccessFile},
      {ENXIO, ErrnoContext::kCreatedFile, platform::kErrorCantAccessFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.error << " in context " << static_cast<int>(c.context));
    EXPECT_EQ(Win32ErrorFromErrno(c.error, c.context), c.expected);
  }
}

}  // namespace
