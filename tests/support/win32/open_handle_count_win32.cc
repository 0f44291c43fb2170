/*
 * Windows counterpart: asks the system for the process's handle count, 0 when that query fails.
 */
#include <windows.h>

#include "support/open_handle_count.h"

namespace testing_support {

std::size_t OpenHandleCount() {
  DWORD count = 0;
  if (!::GetProcessHandleCount(::GetCurrentProcess(), &count)) return 0;
  return count;
}

}  // namespace testing_support
