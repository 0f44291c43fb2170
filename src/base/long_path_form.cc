/*
 * Rewrites an absolute Windows path into its "\\?\" long form when it is longer than a UTF-16
 * limit or has a name ending in a dot, and strips that prefix again. Relative paths, and paths
 * already starting with "\\?\" or "\\.\", pass through unchanged.
 */
#include "base/long_path_form.h"

#include "platform/text.h"

namespace base {
namespace {

constexpr std::string_view kLongPathPrefix = "\\\\?\\";
constexpr std::string_view kLongUncPrefix = "\\\\?\\UNC\\";
constexpr std::string_view kDevicePrefix = "\\\\.\\";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAbsolute(std::string_view path) {
  const bool drive = path.size() >= 3 &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && IsSeparator(path[2]);
  return drive || (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]));
}

// Win32 parsing drops a trailing dot from a name; "." and ".." are left to mean what they mean.
// The text before the first separator (a drive such as "C:") is not a name.
bool HasNameEndingInDot(std::string_view path) {
  const std::size_t first = path.find_first_of("\\/");
  if (first == std::string_view::npos) return false;
  std::size_t start = first + 1;
  // `start <= size` also checks the name after the last separator; a trailing separator yields an
  // empty name, which never counts.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (name.ends_with('.') && name != "." && name != "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string LongPathForm(std::string_view path, std::size_t limit) {
  if (!IsAbsolute(path)) return std::string(path);
  // Both tests must pass to keep the path: "C:\a.\b" is short yet still gets the prefix.
  if (platform::Utf16Length(path) <= limit && !HasNameEndingInDot(path)) return std::string(path);
  // Checked only after the length test, so a path already in long or device form is never prefixed
  // twice.
  if (path.starts_with(kLongPathPrefix) || path.starts_with(kDevicePrefix)) {
    return std::string(path);
  }
  // IsAbsolute guarantees two characters here, so "\\server\share" becomes "\\?\UNC\server\share".
  if (IsSeparator(path[0]) && IsSeparator(path[1])) {
    return std::string(kLongUncPrefix).append(path.substr(2));
  }
  return std::string(kLongPathPrefix).append(path);
}

std::string WithoutLongPathPrefix(std::string_view path) {
  if (path.starts_with(kLongUncPrefix)) {
    return std::string("\\\\").append(path.substr(kLongUncPrefix.size()));
  }
  if (path.starts_with(kLongPathPrefix)) return std::string(path.substr(kLongPathPrefix.size()));
  return std::string(path);
}

}  // namespace base
