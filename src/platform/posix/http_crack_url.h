// URL splitting as WinHttpCrackUrl does it: scheme, host, port (the scheme's default when none is
// given), path and extra information.
#pragma once

#include <string_view>

#include "platform/http.h"
#include "platform/win32_error.h"

namespace platform::posix {

// kErrorSuccess with `parts` filled, or the error WinHttpCrackUrl gives: 12006 for a scheme other
// than http and https (or none), 12005 for a URL that cannot be split (no "//", no host, a port
// that is not a number up to 65535, spaces or control characters).
Win32Error CrackHttpUrl(std::string_view url, HttpUrlParts& parts);

}  // namespace platform::posix
