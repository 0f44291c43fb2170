/*
 * On POSIX hosts the open handle count is the descriptor count.
 */
#include "support/open_handle_count.h"
#include "support/posix/process_checks.h"

namespace testing_support {

std::size_t OpenHandleCount() { return OpenDescriptorCount(); }

}  // namespace testing_support
