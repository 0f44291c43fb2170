// Absolute paths and folders created together with their missing parents.
// Paths are UTF-8 host paths; the Win32 long forms ("\\?\...") are accepted.
#pragma once

#include <string>

#include "platform/win32_error.h"

namespace platform {

// The absolute form of `path` (GetFullPathNameW on Windows; on POSIX hosts
// the working folder in front of a relative path, "." components and doubled
// separators dropped, nothing resolved through the file system). Returns 0 and
// fills `full`, or the error.
Win32Error FullPathName(const std::string& path, std::string& full);

// Creates the folder `path` and every missing parent. Returns 0 when it was
// created, kErrorAlreadyExists (183) when the name already exists, or the
// error that stopped it. Callers pass absolute paths. On POSIX hosts new
// folders are private to their owner (mode 0700).
Win32Error CreateDirectoryTree(const std::string& path);

}  // namespace platform
