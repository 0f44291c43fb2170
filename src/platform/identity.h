// Who the process runs as.
#pragma once

namespace platform {

// True when the caller has administrator rights: membership of the built-in Administrators
// group (S-1-5-32-544) on Windows, effective user id 0 on POSIX hosts. A check that fails
// counts as "not an administrator".
bool CallerIsAdministrator();

}  // namespace platform
