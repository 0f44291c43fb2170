#include "allocation_failure.h"

#include <cstdlib>
#include <new>

namespace store_testing {
namespace {

std::size_t failSize = 0;
int failCount = 0;

}  // namespace

void FailAllocations(std::size_t size, int count) {
  failSize = size;
  failCount = count;
}

int PendingAllocationFailures() { return failCount; }

// True when this allocation is one of the armed failures.
static bool Fails(std::size_t size) {
  if (failCount > 0 && size == failSize) {
    --failCount;
    return true;
  }
  return false;
}

}  // namespace store_testing

// This test program's own operator new and delete, over malloc and free, so
// that armed sizes can fail. The other forms of new and delete of the library
// are built on these.
void* operator new(std::size_t size) {
  if (store_testing::Fails(size)) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (store_testing::Fails(size)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
