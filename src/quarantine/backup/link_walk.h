// The check that a restore's destination is not reached through a symbolic link: every folder
// above the destination is examined, from its own folder up to the root.
#pragma once

#include <functional>
#include <string>

#include "platform/reparse_point.h"

namespace quarantine {

// How a folder is examined; the host's answers by default, a test's own where the host cannot
// give them (junctions, machine names under wine).
struct LinkWalkQueries {
  std::function<platform::Win32Error(const std::string& path, std::uint32_t& attributes)>
      attributes;
  std::function<platform::Win32Error(const std::string& path, platform::PathEntry& entry)>
      findEntry;
};
LinkWalkQueries HostLinkWalkQueries();

// Walks the folders of `destination` (a file path) and logs what it meets. True when one of them
// is a symbolic link, or cannot be examined and is not the machine, device or drive part of a
// Windows path: the file must then not be restored there. Reparse points of other kinds
// (junctions) are passed.
bool DestinationHasLinks(const std::string& destination,
                         const LinkWalkQueries& queries = HostLinkWalkQueries());

}  // namespace quarantine
