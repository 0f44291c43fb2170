// Output sinks into which zip members are extracted.
#pragma once

#include <cstdint>
#include <string>

#include "archive/stream.h"
#include "platform/file.h"

namespace archive {

class FileWriter {
 public:
  // Makes the sink ready to take data.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // True only when all `size` bytes were taken.
  virtual bool Write(const void* data, std::uint32_t size) = 0;
  virtual ~FileWriter() = default;
};

// Creates a new file at a path and writes to it; an existing file makes Open fail, so nothing is
// ever overwritten.
class WinIOWriter final : public FileWriter {
 public:
  explicit WinIOWriter(std::string path) : path_(std::move(path)) {}
  bool Open() override;
  void Close() override;
  bool Write(const void* data, std::uint32_t size) override;

 private:
  std::string path_;
  platform::File file_;
};

// Appends to a stream it does not own: no reference is added or released.
class IStreamWriter final : public FileWriter {
 public:
  explicit IStreamWriter(IStream* stream) : stream_(stream) {}
  bool Open() override { return true; }
  void Close() override {}
  bool Write(const void* data, std::uint32_t size) override;

 private:
  IStream* stream_;
};

}  // namespace archive
