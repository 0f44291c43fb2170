// Makes chosen allocations of the store fail, so that its out-of-memory paths
// run without exhausting the machine's memory.
#pragma once

#include <cstddef>

namespace store_testing {

// The next `count` allocations of exactly `size` bytes fail: a nothrow
// operator new returns null, the ordinary one throws std::bad_alloc. Every
// other allocation is untouched.
void FailAllocations(std::size_t size, int count);

// How many armed failures have not happened yet.
int PendingAllocationFailures();

// Arms FailAllocations for its life and disarms it when destroyed.
class ScopedAllocationFailure {
 public:
  ScopedAllocationFailure(std::size_t size, int count) { FailAllocations(size, count); }
  ~ScopedAllocationFailure() { FailAllocations(0, 0); }
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
};

}  // namespace store_testing
