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
      {ENOENT, 2, 3, 3},   {EEXIST, 80, 80, 183},         {EACCES, 5, 5, 5},
      {EPERM, 5, 5, 5},    {ENOSPC, 112, 112, 112},       {ENOTEMPTY, 145, 145, 145},
      {ENOTDIR, 3, 3, 3},  {ENAMETOOLONG, 206, 206, 206}, {EROFS, 19, 19, 19},
      {12345, 87, 87, 87},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Win32ErrorFromErrno(c.error, ErrnoContext::kFile), c.asFile);
    EXPECT_EQ(Win32ErrorFromErrno(c.error, ErrnoContext::kCreatedFile), c.asCreatedFile);
    EXPECT_EQ(Win32ErrorFromErrno(c.error, ErrnoContext::kDirectory), c.asDirectory);
  }
}

}  // namespace
