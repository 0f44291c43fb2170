#include <windows.h>

#include "platform/confined_file.h"
#include "platform/file.h"
#include "platform/win32/fault_point_win32.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::Wide;

Win32Error CreateConfinedFile(const std::string& path, FileAccess access,
                              FileDisposition disposition, unsigned share, std::uint32_t attributes,
                              File& file) {
  DWORD creation = 0;
  if (disposition == FileDisposition::kCreateNew) {
    creation = CREATE_NEW;
  } else if (disposition == FileDisposition::kCreateAlways) {
    creation = CREATE_ALWAYS;
  } else {
    return kErrorInvalidParameter;
  }
  const DWORD desired = access == FileAccess::kRead        ? GENERIC_READ
                        : access == FileAccess::kWrite     ? GENERIC_WRITE
                        : access == FileAccess::kReadWrite ? GENERIC_READ | GENERIC_WRITE
                                                           : FILE_APPEND_DATA;
  const DWORD shareMode = ((share & kShareRead) ? FILE_SHARE_READ : 0) |
                          ((share & kShareWrite) ? FILE_SHARE_WRITE : 0) |
                          ((share & kShareDelete) ? FILE_SHARE_DELETE : 0);
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kOpenFile)) return injected;
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), desired, shareMode, nullptr, creation,
                                attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  file = File(reinterpret_cast<File::NativeHandle>(handle));
  return kErrorSuccess;
}

Win32Error MakeConfinedDirectory(const std::string& path) {
  if (::CreateDirectoryW(Wide(path).c_str(), nullptr)) return kErrorSuccess;
  return ::GetLastError();
}

Win32Error SetConfinedFileAttributes(const std::string& path, std::uint32_t attributes) {
  if (!::SetFileAttributesW(Wide(path).c_str(), attributes)) return ::GetLastError();
  return kErrorSuccess;
}

// Windows has no descriptor-relative calls: the confined forms are the plain ones.
Win32Error SetConfinedReadOnly(const std::string& path, bool readOnly) {
  return SetReadOnly(path, readOnly);
}

Win32Error RemoveConfinedFile(const std::string& path) {
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kRemoveFile)) return injected;
  const std::wstring wide = Wide(path);
  if (::DeleteFileW(wide.c_str())) return kErrorSuccess;
  const DWORD error = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return error;
  }
  // DeleteFileW refuses a read-only file: clear the bit, then delete.
  DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (writable == 0) writable = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileAttributesW(wide.c_str(), writable) || !::DeleteFileW(wide.c_str())) {
    return ::GetLastError();
  }
  return kErrorSuccess;
}

}  // namespace platform
