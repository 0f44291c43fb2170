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

// Its operations are virtual so that tests can stand in a file whose calls fail on demand.
class StreamFile {
 public:
  StreamFile() = default;
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;
  virtual ~StreamFile() = default;

  // Opens an existing file (a folder too, which cannot then be read) for reading, sharing read,
  // write and delete with other openers. Anything but a file on disk (a FIFO, socket or device;
  // on Windows a console, pipe or device) is refused at once with kErrorCantAccessFile.
  Win32Error Open(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }

  // As File's operations of the same names.
  virtual Win32Error Read(void* buffer, std::uint32_t size, std::uint32_t& done) {
    return file_.Read(buffer, size, done);
  }
  virtual Win32Error Write(const void* data, std::uint32_t size, std::uint32_t& done) {
    return file_.Write(data, size, done);
  }
  virtual Win32Error Seek(std::int64_t offset, SeekOrigin origin, std::int64_t& position) {
    return file_.Seek(offset, origin, position);
  }
  virtual Win32Error Size(std::int64_t& size) { return file_.Size(size); }

  // Makes the current file position the end of the file.
  virtual Win32Error SetEndOfFile();

  virtual Win32Error GetTimes(FileTimes& times);

 private:
  File file_;
  File::NativeHandle native_ = File::kInvalid;  // owned by file_
};

}  // namespace platform
