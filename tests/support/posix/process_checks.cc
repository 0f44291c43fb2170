/*
 * Inspects the running test process: counts its open descriptors, and runs a call on its own
 * thread against a deadline, waking a blocked call with SIGUSR1 until it returns.
 */
#include "support/posix/process_checks.h"

#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <future>
#include <thread>

namespace testing_support {

std::size_t OpenDescriptorCount() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

bool ReturnsWithin(std::chrono::seconds limit, const std::function<void()>& call) {
  struct sigaction interrupt {};
  // sa_flags stays zero, so SA_RESTART is absent and the empty handler only interrupts the call.
  interrupt.sa_handler = [](int) {};
  sigemptyset(&interrupt.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGUSR1, &interrupt, &previous);
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  // Captures done by reference, so this function must not return before join.
  std::thread worker([&] {
    call();
    done.set_value();
  });
  // The verdict is fixed here; the loop only makes the worker joinable, resending SIGUSR1 every
  // 100 ms because the call may block again after EINTR.
  const bool inTime = finished.wait_for(limit) == std::future_status::ready;
  while (finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    ::pthread_kill(worker.native_handle(), SIGUSR1);
  }
  worker.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  return inTime;
}

}  // namespace testing_support
