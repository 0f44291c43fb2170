// The store-wide lock: one re-entrant lock per process that guards the store
// folder and every use of a store object.
#pragma once

#include <mutex>

namespace base {

std::recursive_mutex& StoreLock();

// Holds the store lock for the life of the object.
using StoreLockGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace base
