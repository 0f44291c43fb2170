/*
 * Windows side of StreamFile: Open takes a shared read handle on an existing path and keeps it
 * both as native_ and wrapped in file_, unless a fault point fails it first or
 * RefuseUnlessDiskFile turns it down. SetEndOfFile and GetTimes act on native_ and return
 * kErrorInvalidHandle until file_ is open.
 */
#include <windows.h>

#include "platform/stream_file.h"
#include "platform/win32/disk_file.h"
#include "platform/win32/fault_point_win32.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::Wide;

namespace {

std::uint64_t FromFileTime(const FILETIME& time) {
  // Each time becomes one 64-bit count in the FILETIME's own units, with the high half shifted
  // above the low half.
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

Win32Error StreamFile::Open(const std::string& path) {
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kOpenFile)) return injected;
  HANDLE handle = ::CreateFileW(
      Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  if (const Win32Error refused = win32::RefuseUnlessDiskFile(handle); refused != kErrorSuccess) {
    return refused;
  }
  native_ = reinterpret_cast<File::NativeHandle>(handle);
  file_ = File(native_);
  return kErrorSuccess;
}

Win32Error StreamFile::SetEndOfFile() {
  if (!file_.IsOpen()) return kErrorInvalidHandle;
  if (!::SetEndOfFile(reinterpret_cast<HANDLE>(native_))) return ::GetLastError();
  return kErrorSuccess;
}

Win32Error StreamFile::GetTimes(FileTimes& times) {
  if (!file_.IsOpen()) return kErrorInvalidHandle;
  FILETIME creation, access, write;
  if (!::GetFileTime(reinterpret_cast<HANDLE>(native_), &creation, &access, &write)) {
    return ::GetLastError();
  }
  times.creation = FromFileTime(creation);
  times.lastAccess = FromFileTime(access);
  times.lastWrite = FromFileTime(write);
  return kErrorSuccess;
}

}  // namespace platform
