// The real path of a folder: the one name it has once every link on the way is resolved.
#pragma once

#include <string>

#include "platform/win32_error.h"

namespace platform {

// POSIX: realpath, so the result holds no symbolic link, "." or "..". Windows:
// GetFullPathNameW, which makes the path absolute without touching the disk (links there are
// examined where they matter, by the restore). The path must exist on POSIX hosts.
Win32Error RealPath(const std::string& path, std::string& resolved);

}  // namespace platform
