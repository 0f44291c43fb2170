// OLE compound files (structured storage): the legacy backup container. Read
// through the root storage's streams; written only by the test and demo tools.
// Failures are Win32 error codes on both targets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32_error.h"

namespace platform {

// The file is not a compound file, or its structure is damaged.
inline constexpr Win32Error kErrorFileCorrupt = 1392;

// One stream of a compound file, open for reading.
class CompoundStream {
 public:
  virtual ~CompoundStream() = default;
  // The stream's length in bytes.
  virtual Win32Error Size(std::uint64_t& size) = 0;
  // Reads up to `size` bytes from the current position; `done` is smaller
  // than `size` only at the end of the stream.
  virtual Win32Error Read(void* buffer, std::uint32_t size, std::uint32_t& done) = 0;
};

// The root storage of a compound file opened for reading. The file is held
// share-exclusive: nobody else (this process included) opens it until this
// object goes away.
class CompoundFile {
 public:
  virtual ~CompoundFile() = default;
  // Opens a stream of the root storage; kErrorFileNotFound when there is no
  // stream of that name.
  virtual Win32Error OpenStream(const std::string& name,
                                std::unique_ptr<CompoundStream>& stream) = 0;
  // The names of the root storage's streams.
  virtual Win32Error StreamNames(std::vector<std::string>& names) = 0;
};

// Opens a compound file read-only and share-exclusive: kErrorSharingViolation
// (or kErrorLockViolation) when someone holds it, kErrorFileCorrupt when it is
// not a readable compound file. On POSIX hosts a FIFO, socket or device is
// refused at once with kErrorCantAccessFile.
Win32Error OpenCompoundFile(const std::string& path, std::unique_ptr<CompoundFile>& file);

struct CompoundStreamData {
  std::string name;
  std::string bytes;
};

// Creates a compound file (replacing one of the same name) whose root storage
// holds `streams` in the order given.
Win32Error WriteCompoundFile(const std::string& path,
                             const std::vector<CompoundStreamData>& streams);

}  // namespace platform
