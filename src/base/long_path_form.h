// The "\\?\" form of a Windows path that ordinary Win32 path parsing would mangle: a path longer
// than the caller's limit, or one with a name ending in a dot. File-system calls take paths
// through this function first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr std::size_t kMaxPathLimit = 260;          // most calls
inline constexpr std::size_t kCreateDirectoryLimit = 248;  // where a folder is created

// Returns `path` unchanged, or its long form: "\\?\" + path, or "\\?\UNC\" + the path after its
// two leading separators. Only absolute paths (drive + colon + separator, or two leading
// separators) change. `limit` is counted in UTF-16 code units. Nothing else is normalised.
std::string LongPathForm(std::string_view path, std::size_t limit);

// The way back: drops "\\?\" and turns "\\?\UNC\" into "\\"; other paths are returned as they
// are.
std::string WithoutLongPathPrefix(std::string_view path);

}  // namespace base
