// The entries of one folder, in the order the system returns them (FindFirstFileW and
// FindNextFileW on Windows, readdir on POSIX hosts, where "." and ".." come as folders too).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win32_error.h"

namespace platform {

struct DirectoryEntry {
  std::string name;              // the entry's own name (cFileName)
  std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_* bits, as in reparse_point.h
};

// One open search, closed when the object goes away.
class DirectorySearch {
 public:
  DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;
  ~DirectorySearch();

  // Starts the search for `pattern`: a folder path (long forms accepted) followed by a separator
  // and "*", as FindFirstFileW takes it. Returns 0, or the error (kErrorInvalidParameter on POSIX
  // hosts for a pattern that is not a folder followed by "/*" or "\*").
  Win32Error Start(const std::string& pattern);

  // The next entry: 0 and `entry` filled, kErrorNoMoreFiles (18) at the end, or another error.
  Win32Error Next(DirectoryEntry& entry);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
