// The time limits the libcurl requests are opened with.
#pragma once

#include "platform/http_testing.h"

namespace platform::posix {

HttpTimeouts CurrentHttpTimeouts();

}  // namespace platform::posix
