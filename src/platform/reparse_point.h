// What a path names as Windows describes it: its attribute bits and, for a reparse point, its
// reparse tag. POSIX hosts answer from lstat: a symbolic link is a reparse point with the symbolic
// link tag, so code that looks for links reads the same answers on both targets.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32_error.h"

namespace platform {

// Attribute bits (FILE_ATTRIBUTE_*).
inline constexpr std::uint32_t kFileAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeArchive = 0x20;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;
inline constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

// Reparse tags (IO_REPARSE_TAG_*).
inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;  // a directory junction
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;

// GetFileAttributesW on `path`. POSIX: lstat, giving kFileAttributeDirectory for a folder,
// kFileAttributeReparsePoint for a symbolic link, kFileAttributeReadOnly for a file without its
// owner's write bit, and kFileAttributeNormal when none of these applies.
Win32Error GetPathAttributes(const std::string& path, std::uint32_t& attributes);

// The directory entry that `path` names, as FindFirstFileW finds it.
struct PathEntry {
  std::string name;  // the entry's own name (cFileName)
  std::uint32_t attributes = 0;
  std::uint32_t reparseTag = 0;  // dwReserved0; meaningful for a reparse point only
};
Win32Error FindPathEntry(const std::string& path, PathEntry& entry);

}  // namespace platform
