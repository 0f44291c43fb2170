/*
 * Resolves a path to its full form and creates a folder along with any missing parents.
 */
#include <shlobj.h>
#include <windows.h>

#include <vector>

#include "platform/directory_tree.h"
#include "platform/win32/fault_point_win32.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::Narrow;
using win32::Wide;

Win32Error FullPathName(const std::string& path, std::string& full) {
  const std::wstring wide = Wide(path);
  // With no buffer, the call returns the size needed including the terminating null.
  DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return ::GetLastError();
  // One more unit than needed guards against the result touching the buffer's end.
  std::vector<wchar_t> buffer(needed + 1);
  const DWORD length =
      ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (length == 0) return ::GetLastError();
  // A returned length that does not fit means the required size grew between the two calls.
  // Example: 10 units were reported, an 11-unit buffer was given, and 14 came back, so a range
  // error is returned.
  if (length >= buffer.size()) return kErrorFilenameExcedRange;
  full = Narrow(std::wstring_view(buffer.data(), length));
  return kErrorSuccess;
}

Win32Error CreateDirectoryTree(const std::string& path) {
  // The shell makes the whole tree in one call, counted as one folder made.
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kMakeDirectory)) {
    return injected;
  }
  // SHCreateDirectory returns a Win32 code directly, for example ERROR_ALREADY_EXISTS when the
  // folder is already there.
  return static_cast<Win32Error>(::SHCreateDirectory(nullptr, Wide(path).c_str()));
}

}  // namespace platform
