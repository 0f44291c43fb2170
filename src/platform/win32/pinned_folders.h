// Holding the folders above a path open, from its root down, each reached without following a
// reparse point and opened without sharing deletion. Windows refuses to rename or remove a folder
// that such a handle holds, so while they are held none of them can be moved away or replaced by
// a link, and a call on the path reaches the folders that were examined.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/win32_error.h"

namespace platform::win32 {

// The length of the root of `path`: "C:\", "\\?\C:\", "\\server\share\", "\\?\UNC\server\share\"
// or a lone leading separator; 0 for a path relative to the working folder.
std::size_t PathRootLength(std::wstring_view path);

// Whether `folder` is the data folder or one of the folders above it (in any letter case, in the
// long form too). Those are the machine's own: a junction there (a relocated folder) is taken as
// the restore's link walk takes it. Everything below the data folder the program made itself,
// and a reparse point there was put in its way.
bool IsDataFolderOrAbove(std::wstring_view folder);

class PinnedFolders {
 public:
  PinnedFolders() = default;
  ~PinnedFolders();
  PinnedFolders(const PinnedFolders&) = delete;
  PinnedFolders& operator=(const PinnedFolders&) = delete;

  // Pins every folder of `path` between its root and its last component. kErrorPathNotFound when
  // one is missing or is no folder, kErrorCantResolveFilename when one is a reparse point (a
  // symbolic link anywhere; a junction anywhere but at or above the data folder, where the
  // machine's own relocated folders may be), else the open's error; nothing stays held after a
  // failure.
  Win32Error Pin(std::wstring_view path);

 private:
  void Release();

  std::vector<HANDLE> handles_;
};

}  // namespace platform::win32
