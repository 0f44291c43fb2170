// Files and folders. Paths are UTF-8 host paths; the Win32 long forms ("\\?\...") are accepted on
// both targets. Failures are reported as Win32 error codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32_error.h"

namespace platform {

// How a file is opened; the names follow CreateFileW's access and disposition values.
enum class FileAccess { kRead, kWrite, kReadWrite, kAppend };
enum class FileDisposition {
  kCreateNew,     // fail with kErrorFileExists when the name is taken
  kCreateAlways,  // create, or truncate an existing file
  kOpenExisting,  // fail with kErrorFileNotFound / kErrorPathNotFound when missing
  kOpenAlways,    // open, or create when missing
};
// Which other openers are tolerated (Windows share modes). POSIX hosts share everything.
enum FileShare : unsigned { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };

enum class SeekOrigin { kBegin, kCurrent, kEnd };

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

  // One read or write call of at most `size` bytes; `done` is what it moved (0 at end of file).
  Win32Error Read(void* buffer, std::uint32_t size, std::uint32_t& done);
  Win32Error Write(const void* data, std::uint32_t size, std::uint32_t& done);

  // Moves the file pointer and reports the new position from the start.
  Win32Error Seek(std::int64_t offset, SeekOrigin origin, std::int64_t& position);

  Win32Error Size(std::int64_t& size);

  // Asks the system to put what was written to the file on the disk (fsync; FlushFileBuffers).
  Win32Error FlushToDisk();

 private:
  NativeHandle handle_ = kInvalid;
};

// Creates one folder (not its parents). Returns 0, kErrorAlreadyExists (183) when the name is
// taken, or another error. On POSIX hosts the folder is private to its owner (mode 0700).
Win32Error MakeDirectory(const std::string& path);

// Opens or creates a file. A folder is refused with kErrorAccessDenied, and anything but a file on
// disk (a FIFO, socket or device; on Windows also a console or pipe) at once with
// kErrorCantAccessFile (never waited on). On POSIX hosts the last name is never followed if it is
// a symbolic link, and new files get mode 0600.
Win32Error OpenFile(const std::string& path, FileAccess access, FileDisposition disposition,
                    unsigned share, File& file);

// Opens `path` for appending, creating it when missing; other openers may read and write it at
// the same time. Every write lands at the end of the file.
inline Win32Error OpenForAppend(const std::string& path, File& file) {
  return OpenFile(path, FileAccess::kAppend, FileDisposition::kOpenAlways, kShareRead | kShareWrite,
                  file);
}

// What a path names, without following a final symbolic link.
struct PathInfo {
  bool isDirectory = false;
  bool isReadOnly = false;      // FILE_ATTRIBUTE_READONLY; the owner's write bit on POSIX
  bool isReparsePoint = false;  // a symbolic link (or another reparse point on Windows)
  std::int64_t size = 0;
};
Win32Error GetPathInfo(const std::string& path, PathInfo& info);

// Sets or clears the read-only attribute of a file.
Win32Error SetReadOnly(const std::string& path, bool readOnly);

// Deletes a file (not a folder); a symbolic link itself is removed, never its target. A read-only
// file is refused with kErrorAccessDenied, as Windows does.
Win32Error RemoveFile(const std::string& path);

// Renames the file `from` to `to`, replacing a file already named `to` in one step: an opener of
// `to` sees either the old file or the new one, never a missing or partial one. Both names must
// be on the same volume. A folder at `to` is refused. POSIX hosts also ask the system to put the
// new name of the folder on the disk.
Win32Error RenameReplacing(const std::string& from, const std::string& to);

// Removes an empty folder.
Win32Error RemoveEmptyDirectory(const std::string& path);

}  // namespace platform
