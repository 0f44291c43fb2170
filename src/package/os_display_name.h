// The operating system's name as the submission report shows it.
#pragma once

#include <string>

#include "platform/system_info.h"

namespace package {

// The name of a Windows system from its version facts, e.g. "Microsoft Windows 7 Ultimate
// Edition Service Pack 1 (build 7601), 64-bit"; "Microsoft Windows" when the version could not be
// read; empty for a system outside the NT family or older than version 5.
std::string WindowsOsDisplayName(const platform::WindowsVersionFacts& facts);

// The name of a POSIX system: os-release's PRETTY_NAME (uname's system name when there is none)
// followed by " (kernel RELEASE, MACHINE)", e.g. "Debian GNU/Linux 12 (bookworm) (kernel
// 6.1.0-18-amd64, x86_64)". Without uname's fields the part in brackets is left out.
std::string PosixOsDisplayName(const platform::UnixSystemFacts& facts);

// The name of this host's operating system.
std::string GetOsDisplayName();

}  // namespace package
