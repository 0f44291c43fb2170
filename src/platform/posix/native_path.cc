#include "platform/posix/native_path.h"

#include <string_view>

namespace platform::posix {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

Win32Error NativePath(const std::string& path, std::string& native) {
  std::string_view rest = path;
  if (rest.starts_with("\\\\?\\UNC\\")) return kErrorBadNetPath;
  if (rest.starts_with("\\\\?\\") || rest.starts_with("\\\\.\\")) {
    rest.remove_prefix(4);
  } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1]) &&
             !(rest[0] == '/' && rest[1] == '/')) {
    return kErrorBadNetPath;  // "\\server\share" or a mix of the two separators
  }
  if (rest.empty()) return kErrorPathNotFound;
  native.assign(rest);
  return kErrorSuccess;
}

}  // namespace platform::posix
