#include "quarantine/store/store_lock.h"

namespace quarantine {

std::recursive_mutex& StoreLock() {
  static std::recursive_mutex lock;
  return lock;
}

namespace {
// Makes the lock during static initialisation, before main runs; it lives
// until the process exits.
[[maybe_unused]] std::recursive_mutex& kCreatedBeforeMain = StoreLock();
}  // namespace

}  // namespace quarantine
