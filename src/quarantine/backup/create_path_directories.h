// Creates the missing folders above a file that is about to be written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win32_error.h"

namespace quarantine {

// Makes every folder of `filePath` below its root, down to the file's own
// folder; folders that exist are left alone and other failures are ignored
// (creating the file reports them). Each folder is made with `makeFolder` (the host's plain
// folder creation unless given). Returns 0, or 5 when memory runs out.
using FolderMaker = std::function<platform::Win32Error(const std::string& folder)>;
std::uint32_t CreatePathDirectories(const std::string& filePath);
std::uint32_t CreatePathDirectories(const std::string& filePath, const FolderMaker& makeFolder);

// The length of the root of a host path ("/", "C:\", "\\server\share\", the
// "\\?\" forms), 0 for a relative path.
std::size_t HostPathRootLength(const std::string& path);

}  // namespace quarantine
