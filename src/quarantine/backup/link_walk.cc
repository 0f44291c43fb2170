#include "quarantine/backup/link_walk.h"

#include <algorithm>

#include "base/log.h"
#include "base/long_path_form.h"
#include "platform/locations.h"
#include "platform/text.h"

namespace quarantine {
namespace {

constexpr int kLogLevel = 3;

// Windows hosts take both separators; on POSIX hosts a backslash is part of a name.
bool IsSeparator(char c) { return c == '/' || (platform::kHostPathSeparator == '\\' && c == '\\'); }

// The tops of a path, above which there is nothing to examine: the long-path and device
// prefixes, the start of a UNC or rooted path, and the root of a POSIX path.
bool IsWalkTop(const std::string& path) {
  return path == "\\\\?\\" || path == "\\\\.\\" || path == "\\\\" || path == "\\" || path.empty() ||
         path == "/";
}

// Cuts `path` at its last separator; false when it has none.
bool CutLastComponent(std::string& path) {
  const auto last = std::find_if(path.rbegin(), path.rend(), IsSeparator);
  if (last == path.rend()) return false;
  path.resize(static_cast<std::size_t>(path.rend() - last) - 1);
  return true;
}

// A reparse point is a link only when its tag is the symbolic link's.
bool IsSymbolicLink(const std::string& path, const LinkWalkQueries& queries, bool& walkEnds) {
  base::LogMessage(kLogLevel, base::kLogQuarantine, "%s has a reparse flag set", path);
  platform::PathEntry entry;
  if (queries.findEntry(base::LongPathForm(path, base::kMaxPathLimit), entry) !=
      platform::kErrorSuccess) {
    walkEnds = true;
    return false;
  }
  if ((entry.reparseTag & platform::kReparseTagSymlink) == platform::kReparseTagSymlink) {
    base::LogMessage(kLogLevel, base::kLogQuarantine, "Symbolic link found for %s", entry.name);
    return true;
  }
  base::LogMessage(kLogLevel, base::kLogQuarantine,
                   "Even though  %s had reparse flag, it was not a symbolic link", entry.name);
  return false;
}

enum class Unreadable { kAcceptedTop, kDrive, kRefused };

// What a folder whose attributes cannot be read means: the machine part of a network path and a
// device are not folders at all; "\\?\X:" goes on with the drive "X:"; anything else refuses.
Unreadable ClassifyUnreadable(std::string& path) {
  const auto separators = std::count(path.begin(), path.end(), '\\');
  const std::size_t length = platform::Utf16Length(path);
  const bool longForm = path.starts_with("\\\\?\\");
  const bool machine =
      (separators == 2 && length > 1 && path.starts_with("\\\\")) ||
      (separators == 4 && length > 7 && path.starts_with("\\\\?\\UNC\\")) ||
      (separators == 3 && length > 3 && longForm && path.find(':') == std::string::npos);
  if (machine) {
    base::LogMessage(
        kLogLevel, base::kLogQuarantine,
        "Failed to read attributes of %s. Because it was a machine name, restore is OK to continue",
        path);
    return Unreadable::kAcceptedTop;
  }
  if (length == 6 && longForm && path[5] == ':') {
    path = path.substr(4, 2);
    base::LogMessage(kLogLevel, base::kLogQuarantine,
                     "Failed to read attributes of %s. Because it is drive letter prefixed with "
                     "\\\\?\\ , okay to restore at this point",
                     path);
    return Unreadable::kDrive;
  }
  if (separators == 3 && length > 3 && path.starts_with("\\\\.\\")) {
    base::LogMessage(
        kLogLevel, base::kLogQuarantine,
        "Failed to read attributes of %s. Because it was a device name, restore is OK to continue",
        path);
    return Unreadable::kAcceptedTop;
  }
  return Unreadable::kRefused;
}

}  // namespace

LinkWalkQueries HostLinkWalkQueries() {
  return {platform::GetPathAttributes, platform::FindPathEntry};
}

bool DestinationHasLinks(const std::string& destination, const LinkWalkQueries& queries) {
  std::string path = destination;
  bool cut = true;  // false once: the drive of "\\?\X:" is examined as it is
  for (;;) {
    if (cut && !CutLastComponent(path)) return false;
    cut = true;
    if (IsWalkTop(path)) return false;

    std::uint32_t attributes = 0;
    const platform::Win32Error error =
        queries.attributes(base::LongPathForm(path, base::kMaxPathLimit), attributes);
    if (error == platform::kErrorSuccess) {
      if ((attributes & platform::kFileAttributeReparsePoint) == 0) continue;
      bool walkEnds = false;
      if (IsSymbolicLink(path, queries, walkEnds)) return true;
      if (walkEnds) return false;
      continue;
    }

    base::LogMessage(kLogLevel, base::kLogQuarantine, "Failed to read attributes of %s. Error: %d",
                     path, error);
    switch (ClassifyUnreadable(path)) {
      case Unreadable::kAcceptedTop:
        return false;
      case Unreadable::kDrive:
        cut = false;
        continue;
      case Unreadable::kRefused:
        return true;
    }
  }
}

}  // namespace quarantine
