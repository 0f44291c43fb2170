// Turns the path texts the program builds (which may carry the Win32 long forms) into paths the
// POSIX calls take.
#pragma once

#include <string>

#include "platform/win32_error.h"

namespace platform::posix {

// Strips a leading "\\?\" or "\\.\"; network forms ("\\?\UNC\..." with "UNC" in any case, and
// "\\server\...") have no meaning here and fail with kErrorBadNetPath. What follows a long-form
// prefix must be an absolute path: anything else ("\\?\relative", "\\?\C:\x") fails with
// kErrorInvalidName (123) instead of being resolved against the working folder. Returns 0 and fills
// `native`, or the error.
Win32Error NativePath(const std::string& path, std::string& native);

}  // namespace platform::posix
