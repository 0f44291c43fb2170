// The one place where POSIX errno values become Win32 error codes.
#pragma once

#include "platform/win32_error.h"

namespace platform::posix {

// What the failed call was about: a few errno values have several Win32 readings (ENOENT is
// "file not found" or "path not found", EEXIST "file exists" or "already exists").
enum class ErrnoContext {
  kFile,         // opening or using an existing file
  kCreatedFile,  // opening with creation: a missing name can only be a missing folder
  kDirectory,    // making or removing a folder
};

Win32Error Win32ErrorFromErrno(int error, ErrnoContext context);

}  // namespace platform::posix
