// A file opened for reading on behalf of a stream object. Other openers may read, write and delete
// it meanwhile, and besides reading, moving and sizing it, a stream can ask for its time stamps and
// for its end to be moved (which fails on this read-only opening with the system's error).
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/win32_error.h"

namespace platform {

// Time stamps as FILETIME values: 100-nanosecond intervals since 1601-01-01 UTC.
struct FileTimes {
  std::uint64_t creation = 0;  // the status-change time where the file system keeps no birth time
  std::uint64_t lastAccess = 0;
  std::uint64_t lastWrite = 0;
};

class StreamFile {
 public:
  StreamFile() = default;
  StreamFile(StreamFile&&) = default;
  StreamFile& operator=(StreamFile&&) = default;

  // Opens an existing file (a folder too, which cannot then be read) for reading, sharing read,
  // write and delete with other openers.
  Win32Error Open(const std::string& path);

  bool IsOpen() const { return file_.IsOpen(); }
  File& file() { return file_; }

  // Makes the current file position the end of the file.
  Win32Error SetEndOfFile();

  Win32Error GetTimes(FileTimes& times);

 private:
  File file_;
  File::NativeHandle native_ = File::kInvalid;  // owned by file_
};

}  // namespace platform
