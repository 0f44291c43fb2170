/*
 * Carries out the File methods and the plain path operations with Win32 calls, returning Win32
 * error codes. A File wraps one native handle: OpenFile fills it after refusing anything that is
 * not a disk file, the read, write, seek, size and flush calls use it, and Close releases it. Most
 * operations check the test seam's fault points before the real call, so tests can force failures
 * and short writes. Unlike the confined calls, these follow links.
 */
#include <windows.h>

#include <utility>

#include "platform/file.h"
#include "platform/win32/disk_file.h"
#include "platform/win32/fault_point_win32.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::Wide;

namespace {

// File keeps its handle in its own NativeHandle type; this converts it back for Win32 calls.
HANDLE AsHandle(File::NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

void File::Close() {
  // exchange marks the File closed before the handle is released, so a second Close does nothing.
  if (handle_ != kInvalid) ::CloseHandle(AsHandle(std::exchange(handle_, kInvalid)));
}

Win32Error File::WriteAll(std::string_view data) {
  if (!IsOpen()) return kErrorInvalidHandle;
  while (!data.empty()) {
    // WriteFile takes a DWORD length, so data goes in chunks of at most 1 GiB; 3 GiB is written as
    // three chunks.
    DWORD chunk = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
    const fault::Injected injected = win32::InjectedWrite();
    // Each chunk checks the fault point, so a failure can be injected part way through a long
    // write.
    if (injected.error != kErrorSuccess) return injected.error;
    // An injected short write makes WriteFile take fewer bytes; the loop then writes the rest, so
    // tests exercise partial writes.
    if (injected.shortWrite) chunk = fault::ShortenedWrite(chunk);
    DWORD written = 0;
    if (!::WriteFile(AsHandle(handle_), data.data(), chunk, &written, nullptr)) {
      return ::GetLastError();
    }
    // Only the bytes actually written are dropped, so the next pass resumes where this one
    // stopped.
    data.remove_prefix(written);
  }
  return kErrorSuccess;
}

Win32Error File::Read(void* buffer, std::uint32_t size, std::uint32_t& done) {
  // done is zeroed first, so every failure path reports no bytes moved.
  done = 0;
  if (!IsOpen()) return kErrorInvalidHandle;
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kReadFile)) return injected;
  DWORD got = 0;
  // At end of file ReadFile succeeds with got 0, so a return of 0 bytes with success marks the
  // end.
  if (!::ReadFile(AsHandle(handle_), buffer, size, &got, nullptr)) return ::GetLastError();
  done = got;
  return kErrorSuccess;
}

Win32Error File::Write(const void* data, std::uint32_t size, std::uint32_t& done) {
  done = 0;
  if (!IsOpen()) return kErrorInvalidHandle;
  const fault::Injected injected = win32::InjectedWrite();
  if (injected.error != kErrorSuccess) return injected.error;
  // Unlike WriteAll, this method does not loop; a shortened write shows up as done less than size.
  if (injected.shortWrite) size = fault::ShortenedWrite(size);
  DWORD put = 0;
  if (!::WriteFile(AsHandle(handle_), data, size, &put, nullptr)) return ::GetLastError();
  done = put;
  return kErrorSuccess;
}

Win32Error File::Seek(std::int64_t offset, SeekOrigin origin, std::int64_t& position) {
  if (!IsOpen()) return kErrorInvalidHandle;
  // Any origin other than the first two is treated as FILE_END.
  const DWORD method = origin == SeekOrigin::kBegin     ? FILE_BEGIN
                       : origin == SeekOrigin::kCurrent ? FILE_CURRENT
                                                        : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER moved;
  // SetFilePointerEx reports the new absolute position in moved, which is passed back even for a
  // relative seek.
  if (!::SetFilePointerEx(AsHandle(handle_), distance, &moved, method)) return ::GetLastError();
  position = moved.QuadPart;
  return kErrorSuccess;
}

Win32Error File::Size(std::int64_t& size) {
  if (!IsOpen()) return kErrorInvalidHandle;
  LARGE_INTEGER length;
  if (!::GetFileSizeEx(AsHandle(handle_), &length)) return ::GetLastError();
  size = length.QuadPart;
  return kErrorSuccess;
}

Win32Error File::FlushToDisk() {
  if (!IsOpen()) return kErrorInvalidHandle;
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kFlushFile)) return injected;
  if (!::FlushFileBuffers(AsHandle(handle_))) return ::GetLastError();
  return kErrorSuccess;
}

Win32Error MakeDirectory(const std::string& path) {
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kMakeDirectory)) {
    return injected;
  }
  if (::CreateDirectoryW(Wide(path).c_str(), nullptr)) return kErrorSuccess;
  return ::GetLastError();
}

Win32Error OpenFile(const std::string& path, FileAccess access, FileDisposition disposition,
                    unsigned share, File& file) {
  // The switches map the portable enums to CreateFileW values, one case for each value.
  DWORD desired = 0;
  switch (access) {
    case FileAccess::kRead:
      desired = GENERIC_READ;
      break;
    case FileAccess::kWrite:
      desired = GENERIC_WRITE;
      break;
    case FileAccess::kReadWrite:
      desired = GENERIC_READ | GENERIC_WRITE;
      break;
    case FileAccess::kAppend:
      desired = FILE_APPEND_DATA;
      break;
  }
  DWORD creation = OPEN_EXISTING;
  switch (disposition) {
    case FileDisposition::kCreateNew:
      creation = CREATE_NEW;
      break;
    case FileDisposition::kCreateAlways:
      creation = CREATE_ALWAYS;
      break;
    case FileDisposition::kOpenExisting:
      creation = OPEN_EXISTING;
      break;
    case FileDisposition::kOpenAlways:
      creation = OPEN_ALWAYS;
      break;
  }
  DWORD shareMode = 0;
  if (share & kShareRead) shareMode |= FILE_SHARE_READ;
  if (share & kShareWrite) shareMode |= FILE_SHARE_WRITE;
  if (share & kShareDelete) shareMode |= FILE_SHARE_DELETE;
  // The fault point comes after the mapping and before the open, matching where the real
  // CreateFileW would fail.
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kOpenFile)) return injected;
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), desired, shareMode, nullptr, creation,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  // RefuseUnlessDiskFile closes a console, pipe or other device handle itself, so nothing leaks on
  // refusal.
  if (const Win32Error refused = win32::RefuseUnlessDiskFile(handle); refused != kErrorSuccess) {
    return refused;
  }
  file = File(reinterpret_cast<File::NativeHandle>(handle));
  return kErrorSuccess;
}

Win32Error GetPathInfo(const std::string& path, PathInfo& info) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    return ::GetLastError();
  }
  // Clearing `info` first means a directory or a failed field never keeps stale values from the
  // caller.
  info = {};
  info.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.isReadOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.isReparsePoint = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // The size joins the two 32-bit halves. Example: high 1 and low 5 give 4294967301. A directory
  // always reports 0.
  info.size = info.isDirectory
                  ? 0
                  : static_cast<std::int64_t>(
                        (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return kErrorSuccess;
}

Win32Error SetReadOnly(const std::string& path, bool readOnly) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
  DWORD changed = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY)
                           : (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  // Clearing read-only can leave no attribute bits, so FILE_ATTRIBUTE_NORMAL stands for the empty
  // set.
  if (changed == 0) changed = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileAttributesW(wide.c_str(), changed)) return ::GetLastError();
  return kErrorSuccess;
}

Win32Error RemoveFile(const std::string& path) {
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kRemoveFile)) return injected;
  // DeleteFileW fails on a read-only file, so the caller must clear the flag first, for example
  // with SetReadOnly.
  if (!::DeleteFileW(Wide(path).c_str())) return ::GetLastError();
  return kErrorSuccess;
}

Win32Error RenameReplacing(const std::string& from, const std::string& to) {
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kRename)) return injected;
  // MOVEFILE_REPLACE_EXISTING overwrites `to`. MOVEFILE_WRITE_THROUGH makes the call return only
  // after the move has been flushed to disk.
  if (!::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return ::GetLastError();
  }
  return kErrorSuccess;
}

Win32Error RemoveEmptyDirectory(const std::string& path) {
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kRemoveDirectory)) {
    return injected;
  }
  // RemoveDirectoryW only removes an empty directory; a folder with entries fails with the
  // system's error.
  if (!::RemoveDirectoryW(Wide(path).c_str())) return ::GetLastError();
  return kErrorSuccess;
}

}  // namespace platform
