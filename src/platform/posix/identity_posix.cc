/*
 * Counts the caller as an administrator only when its effective user ID is 0, that of root.
 */
#include <unistd.h>

#include "platform/identity.h"

namespace platform {

bool CallerIsAdministrator() { return ::geteuid() == 0; }

}  // namespace platform
