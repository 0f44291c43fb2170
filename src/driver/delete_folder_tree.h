// Removing a staging folder with everything in it.
#pragma once

#include <string>

#include "platform/win32_error.h"

namespace driver {

// Empties `folder` (platform::RemoveFolderContents) and then removes it through its long form.
// Returns 0, the error that stopped it, or kErrorInvalidParameter (87) for an empty path.
platform::Win32Error DeleteFolderTree(const std::string& folder);

}  // namespace driver
