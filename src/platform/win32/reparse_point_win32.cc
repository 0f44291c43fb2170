/*
 * Reads a path's attributes, or the directory entry it names with its reparse tag, through the
 * Win32 file queries.
 */
#include <windows.h>

#include "platform/reparse_point.h"
#include "platform/win32/wide.h"

namespace platform {

Win32Error GetPathAttributes(const std::string& path, std::uint32_t& attributes) {
  const DWORD found = ::GetFileAttributesW(win32::Wide(path).c_str());
  if (found == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
  attributes = found;
  return kErrorSuccess;
}

Win32Error FindPathEntry(const std::string& path, PathEntry& entry) {
  WIN32_FIND_DATAW data;
  const HANDLE search = ::FindFirstFileW(win32::Wide(path).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError();
  entry.name = win32::Narrow(data.cFileName);
  entry.attributes = data.dwFileAttributes;
  // For an entry marked as a reparse point, dwReserved0 of the find data holds its reparse tag.
  entry.reparseTag = data.dwReserved0;
  ::FindClose(search);
  return kErrorSuccess;
}

}  // namespace platform
