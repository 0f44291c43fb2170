// The member name under which a file is stored in a zip: its full Windows path without the drive
// or the UNC server and share, with '/' separators.
#pragma once

#include <string>

namespace archive {

// Shortens `path` (UTF-8) in place and returns true: "C:\Users\a\file.exe" becomes
// "Users/a/file.exe", "\\srv\share\dir\file.exe" becomes "dir/file.exe". A path it cannot shorten
// (under 3 characters, neither a drive nor a complete UNC path) is refused: false, with its
// backslashes still turned into '/'.
bool MakeZipEntryName(std::string& path);

}  // namespace archive
