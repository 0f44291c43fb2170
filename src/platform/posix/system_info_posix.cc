/*
 * Gathers POSIX host facts from os-release and uname, and picks a computer name from COMPUTERNAME
 * or the host name.
 */
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "platform/posix/os_release.h"
#include "platform/system_info.h"

namespace platform {

HostSystemFacts ReadHostSystemFacts() {
  HostSystemFacts facts;
  facts.posix.prettyName =
      posix::ReadOsReleasePrettyName({"/etc/os-release", "/usr/lib/os-release"});
  struct utsname names {};
  // When uname fails, the three fields stay empty.
  if (::uname(&names) == 0) {
    facts.posix.systemName = names.sysname;
    facts.posix.kernelRelease = names.release;
    facts.posix.machine = names.machine;
  }
  return facts;
}

std::string ComputerName() {
  if (const char* name = std::getenv("COMPUTERNAME"); name != nullptr && *name != '\0') {
    return name;
  }
  std::array<char, 256> host{};
  // One byte is held back so the zeroed last element ends the string even if a long name is cut.
  if (::gethostname(host.data(), host.size() - 1) != 0) return {};
  return host.data();
}

}  // namespace platform
