// An exclusive lock that one process at a time holds on a lock file, to keep two runs of the
// program from working in the same folder at once. The system releases it when the holder ends,
// however it ends (a killed process included), so a lock is never left behind.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/win32_error.h"

namespace platform {

// A held lock; released (and its lock file removed) when the object goes away.
class FileLock {
 public:
  using NativeHandle = std::intptr_t;  // a file descriptor or a HANDLE
  static constexpr NativeHandle kInvalid = -1;

  FileLock() = default;
  FileLock(NativeHandle handle, std::string nativePath)
      : handle_(handle), nativePath_(std::move(nativePath)) {}
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool IsHeld() const { return handle_ != kInvalid; }
  void Release();

 private:
  NativeHandle handle_ = kInvalid;
  std::string nativePath_;  // what Release removes (POSIX)
};

// Creates the lock file `path` when missing and takes its lock without waiting. Returns 0 with
// `lock` held, kErrorSharingViolation (32) while another holder (another process, or another
// FileLock of this one) has it, or another error. A symbolic link at `path` is never followed
// (POSIX refuses it; Windows locks and removes the link itself); a folder or device is refused.
//
// POSIX: an exclusive flock on the file; a file that its holder removed while this call opened
// it is not taken (the call opens the new one instead). A killed holder leaves the file in place,
// unlocked; the next holder takes it over and removes it on release. Windows: the file is opened
// with no sharing and deleted when its handle is closed, which the system also does for a killed
// holder.
Win32Error TryLockFile(const std::string& path, FileLock& lock);

}  // namespace platform
