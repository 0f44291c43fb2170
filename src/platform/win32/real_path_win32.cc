/*
 * Turns a UTF-8 path into its full form through GetFullPathNameW, which joins it with the working
 * folder.
 */
#include <windows.h>

#include <vector>

#include "platform/real_path.h"
#include "platform/win32/wide.h"

namespace platform {

Win32Error RealPath(const std::string& path, std::string& resolved) {
  const std::wstring wide = win32::Wide(path);
  // Called with no buffer, the function returns the size needed, terminator included.
  DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return ::GetLastError();
  std::vector<wchar_t> buffer(needed);
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, buffer.data(), nullptr);
  if (length == 0) return ::GetLastError();
  if (length >= needed) return kErrorInvalidParameter;  // the path changed under us
  resolved = win32::Narrow(std::wstring_view(buffer.data(), length));
  return kErrorSuccess;
}

}  // namespace platform
