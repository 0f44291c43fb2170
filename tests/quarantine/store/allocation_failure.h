// Makes chosen nothrow allocations of the store fail, so that its
// out-of-memory paths run without exhausting the machine's memory.
#pragma once

#include <cstddef>

namespace store_testing {

// The next `count` nothrow allocations of exactly `size` bytes return null;
// every other allocation is untouched.
void FailNothrowAllocations(std::size_t size, int count);

// How many armed failures have not happened yet.
int PendingAllocationFailures();

// Arms FailNothrowAllocations for its life and disarms it when destroyed.
class ScopedAllocationFailure {
 public:
  ScopedAllocationFailure(std::size_t size, int count) { FailNothrowAllocations(size, count); }
  ~ScopedAllocationFailure() { FailNothrowAllocations(0, 0); }
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
};

}  // namespace store_testing
