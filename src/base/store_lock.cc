#include "base/store_lock.h"

namespace base {

std::recursive_mutex& StoreLock() {
  static std::recursive_mutex lock;
  return lock;
}

namespace {
// Makes the lock during static initialisation, before main runs; it lives
// until the process exits.
[[maybe_unused]] std::recursive_mutex& kCreatedBeforeMain = StoreLock();
}  // namespace

}  // namespace base
