// Whether two path texts name the same place as far as letter case goes.
#pragma once

#include <string_view>

namespace platform {

// Windows: equal ignoring case (ordinal, as the file system compares names).
// POSIX: equal exactly, because names that differ in case are different
// files there.
bool SamePathText(std::string_view a, std::string_view b);

}  // namespace platform
