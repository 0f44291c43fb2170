// Files and folders. Paths are UTF-8 host paths; the Win32 long forms ("\\?\...") are accepted on
// both targets. Failures are reported as Win32 error codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32_error.h"

namespace platform {

// An open file, closed when the object goes away.
class File {
 public:
  using NativeHandle = std::intptr_t;  // a file descriptor or a HANDLE
  static constexpr NativeHandle kInvalid = -1;

  File() = default;
  explicit File(NativeHandle handle) : handle_(handle) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsOpen() const { return handle_ != kInvalid; }
  void Close();

  // Writes all of `data`; returns 0 or the error that stopped it.
  Win32Error WriteAll(std::string_view data);

 private:
  NativeHandle handle_ = kInvalid;
};

// Creates one folder (not its parents). Returns 0, kErrorAlreadyExists (183) when the name is
// taken, or another error. On POSIX hosts the folder is private to its owner (mode 0700).
Win32Error MakeDirectory(const std::string& path);

// Opens `path` for appending, creating it when missing; other openers may read and write it at
// the same time. Every write lands at the end of the file.
Win32Error OpenForAppend(const std::string& path, File& file);

}  // namespace platform
