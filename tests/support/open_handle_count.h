// How many descriptors (POSIX: entries of /proc/self/fd) or handles (Windows:
// GetProcessHandleCount) the test process holds now, to show that a piece of work gave back every
// one it opened.
#pragma once

#include <cstddef>

namespace testing_support {

std::size_t OpenHandleCount();

}  // namespace testing_support
