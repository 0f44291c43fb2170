/*
 * Keeps the connect and stall limits in atomics that start at HttpTimeouts' defaults. The testing
 * setter replaces them and CurrentHttpTimeouts reads them, so only requests opened afterwards see
 * new values.
 */
#include "platform/posix/http_timeouts_posix.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<std::uint32_t> connectMilliseconds{HttpTimeouts{}.connectMilliseconds};
std::atomic<std::uint32_t> stallMilliseconds{HttpTimeouts{}.stallMilliseconds};

}  // namespace

void SetHttpTimeoutsForTesting(const HttpTimeouts& timeouts) {
  connectMilliseconds = timeouts.connectMilliseconds;
  stallMilliseconds = timeouts.stallMilliseconds;
}

HttpTimeouts posix::CurrentHttpTimeouts() {
  return HttpTimeouts{connectMilliseconds.load(), stallMilliseconds.load()};
}

}  // namespace platform
