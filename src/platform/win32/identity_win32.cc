/*
 * Reports whether the calling thread's token, or the process token when the thread is not
 * impersonating, holds the built-in Administrators group; failing to build or check that SID gives
 * false.
 */
#include <windows.h>

#include "platform/identity.h"

namespace platform {

bool CallerIsAdministrator() {
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
    return false;
  }
  BOOL isMember = FALSE;
  const BOOL checked = ::CheckTokenMembership(nullptr, administrators, &isMember);
  ::FreeSid(administrators);
  return checked && isMember;
}

}  // namespace platform
