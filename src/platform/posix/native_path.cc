#include "platform/posix/native_path.h"

#include <string_view>

#include "platform/text.h"

namespace platform::posix {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Windows reads the "UNC\" after "\\?\" without regard to case.
bool IsLongUncForm(std::string_view afterPrefix) {
  constexpr std::string_view kUnc = "UNC\\";
  return afterPrefix.size() >= kUnc.size() &&
         EqualsIgnoringAsciiCase(afterPrefix.substr(0, kUnc.size()), kUnc);
}

}  // namespace

Win32Error NativePath(const std::string& path, std::string& native) {
  std::string_view rest = path;
  if (rest.starts_with("\\\\?\\") || rest.starts_with("\\\\.\\")) {
    rest.remove_prefix(4);
    if (IsLongUncForm(rest)) return kErrorBadNetPath;
    // The long forms are never resolved against the working folder.
    if (!rest.empty() && rest.front() != '/') return kErrorInvalidName;
  } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1]) &&
             !(rest[0] == '/' && rest[1] == '/')) {
    return kErrorBadNetPath;  // "\\server\share" or a mix of the two separators
  }
  if (rest.empty()) return kErrorPathNotFound;
  native.assign(rest);
  return kErrorSuccess;
}

}  // namespace platform::posix
