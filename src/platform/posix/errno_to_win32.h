// The one place where POSIX errno values become Win32 error codes.
#pragma once

#include <string>

#include "platform/win32_error.h"

namespace platform::posix {

// What the failed call was about: a few errno values have several Win32 readings (ENOENT is
// "file not found" or "path not found", EEXIST "file exists" or "already exists", EBADF "invalid
// handle" or, from a write, "access denied").
enum class ErrnoContext {
  kFile,             // opening or using an existing file
  kCreatedFile,      // opening with creation: a missing name can only be a missing folder
  kDirectory,        // making a folder
  kRemoveDirectory,  // removing a folder
  kWrite,            // writing through an open descriptor
  kSeek,             // moving a file pointer
  kTruncate,         // moving the end of an open file
  kLock,             // taking a non-blocking exclusive lock
};

Win32Error Win32ErrorFromErrno(int error, ErrnoContext context);

// The error of a failed open of an existing file at `native`: ENOENT reads as "path not found"
// when the folder above the name is missing as well, the way Windows tells the two apart.
Win32Error Win32ErrorFromOpenErrno(int error, const std::string& native);

}  // namespace platform::posix
