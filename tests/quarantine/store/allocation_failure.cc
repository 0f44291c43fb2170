#include "allocation_failure.h"

#include <new>

namespace store_testing {
namespace {

std::size_t failSize = 0;
int failCount = 0;

}  // namespace

void FailNothrowAllocations(std::size_t size, int count) {
  failSize = size;
  failCount = count;
}

int PendingAllocationFailures() { return failCount; }

}  // namespace store_testing

// Replaces the library's nothrow operator new for this test program. Memory
// still comes from the ordinary operator new, so the ordinary operator delete
// (and the sanitizers' pairing checks) stay right.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (store_testing::failCount > 0 && size == store_testing::failSize) {
    --store_testing::failCount;
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
