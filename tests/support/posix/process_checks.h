// Checks on the test process itself that only POSIX hosts can make: how many descriptors it holds,
// and whether a call that could block forever returns in time.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace testing_support {

// The descriptors the process holds now (entries of /proc/self/fd).
std::size_t OpenDescriptorCount();

// Runs `call` on a thread of its own and waits for it at most `limit`. A call still blocked then
// is interrupted (a signal without SA_RESTART makes the blocked system call fail with EINTR), so
// that a regression fails the test instead of hanging it. True when the call returned in time.
bool ReturnsWithin(std::chrono::seconds limit, const std::function<void()>& call);

}  // namespace testing_support
