/*
 * Finds where a host path's root ends, then makes each folder between that root and the file,
 * shortest prefix first, through a replaceable folder maker. The root length keeps drive, UNC
 * share and long-path prefixes from ever being offered as folders.
 */
#include "quarantine/backup/create_path_directories.h"

#include <new>

#include "base/long_path_form.h"
#include "platform/file.h"
#include "platform/locations.h"

namespace quarantine {

namespace {

// Windows hosts take both separators; on POSIX hosts a backslash is part of a
// name.
bool IsSeparator(char c) { return c == '/' || (platform::kHostPathSeparator == '\\' && c == '\\'); }

std::size_t PastComponent(const std::string& path, std::size_t from) {
  while (from < path.size() && !IsSeparator(path[from])) ++from;
  // Steps past the separator that ends the component, or stops at the end when none follows; for
  // "\\srv\share\a", from 2 gives 6, then 12.
  return from < path.size() ? from + 1 : from;
}

bool HasDrive(const std::string& path, std::size_t at) {
  return path.size() >= at + 2 && path[at + 1] == ':';
}

}  // namespace

std::size_t HostPathRootLength(const std::string& path) {
  if (platform::kHostPathSeparator != '\\') return !path.empty() && path[0] == '/' ? 1 : 0;
  const bool twoSeparators = path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
  if (twoSeparators && path.size() >= 4 && (path[2] == '?' || path[2] == '.') &&
      IsSeparator(path[3])) {
    const std::string rest = path.substr(4, 4);
    if (rest.size() == 4 && (rest[0] == 'U' || rest[0] == 'u') &&
        (rest[1] == 'N' || rest[1] == 'n') && (rest[2] == 'C' || rest[2] == 'c') &&
        IsSeparator(rest[3])) {
      return PastComponent(path, PastComponent(path, 8));  // server and share
    }
    // "\\?\C:\x" has a 7-character root and "\\?\C:" a 6-character one.
    if (HasDrive(path, 4)) return path.size() > 6 && IsSeparator(path[6]) ? 7 : 6;
    return 4;
  }
  if (twoSeparators) return PastComponent(path, PastComponent(path, 2));
  if (HasDrive(path, 0)) return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

std::uint32_t CreatePathDirectories(const std::string& filePath) {
  return CreatePathDirectories(filePath, platform::MakeDirectory);
}

std::uint32_t CreatePathDirectories(const std::string& filePath, const FolderMaker& makeFolder) {
  try {
    const std::size_t root = HostPathRootLength(filePath);
    for (std::size_t at = root; at < filePath.size(); ++at) {
      // Only a separator that closes a component marks a folder, so doubled separators make no
      // empty folder; "C:\a\b\f.txt" (root 3) makes "C:\a", then "C:\a\b", and never the file
      // name.
      if (!IsSeparator(filePath[at]) || at == 0 || IsSeparator(filePath[at - 1])) continue;
      const std::string folder = filePath.substr(0, at);
      (void)makeFolder(base::LongPathForm(folder, base::kCreateDirectoryLimit));
    }
    return 0;
  } catch (const std::bad_alloc&) {
    // Only allocation failure is reported, because the maker's results are discarded above.
    return 5;
  }
}

}  // namespace quarantine
