// Emptying a folder of everything in it, subfolders included.
#pragma once

#include <string>

#include "platform/win32_error.h"

namespace platform {

// The deepest nesting below the emptied folder that RemoveFolderContents walks into (POSIX).
inline constexpr int kMostRemovedFolderDepth = 64;

// Removes every file and subfolder inside `folder`, leaving the folder itself. Windows: the
// shell's silent delete of `folder` + "\*.*" (no confirmation, no error window). POSIX: every
// entry is removed relative to an open descriptor of its folder, and a symbolic link is removed
// as a link: nothing outside the tree is ever reached, not even when a link is swapped in while
// the removal runs. Folders nested deeper than kMostRemovedFolderDepth are left in place. Returns
// 0 when the folder was emptied, else the first error met (the other entries are still removed).
Win32Error RemoveFolderContents(const std::string& folder);

}  // namespace platform
