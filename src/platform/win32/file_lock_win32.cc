#include <windows.h>

#include <utility>

#include "platform/file_lock.h"
#include "platform/win32/disk_file.h"
#include "platform/win32/wide.h"

namespace platform {

void FileLock::Release() {
  // The file goes with its handle (FILE_FLAG_DELETE_ON_CLOSE).
  if (handle_ != kInvalid)
    ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, kInvalid)));
}

Win32Error TryLockFile(const std::string& path, FileLock& lock) {
  // No sharing: every other open fails with ERROR_SHARING_VIOLATION while this handle lives.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which the disk-file check then refuses.
  HANDLE handle = ::CreateFileW(
      win32::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  if (const Win32Error refused = win32::RefuseUnlessDiskFile(handle); refused != kErrorSuccess) {
    return refused;
  }
  lock = FileLock(reinterpret_cast<FileLock::NativeHandle>(handle), path);
  return kErrorSuccess;
}

}  // namespace platform
