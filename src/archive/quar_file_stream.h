// A read-only stream over a file on disk, for the zip code that packs restored files: it reads to
// the end, seeks and asks for the statistics. Operations such a reader never needs log a message
// and return kENotImpl.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/ref_counted.h"
#include "archive/stream.h"
#include "platform/stream_file.h"

namespace archive {

class QuarFileStream final : public archive::RefCounted<archive::IStream> {
 public:
  // Sets `*stream` to null, then opens the file at `path` (through its long form) and returns
  // kSOk with a stream holding one reference, or the failure: the open's Win32 error as an
  // HRESULT, kEOutOfMemory when the object cannot be made.
  static archive::HResult Create(const std::string& path, archive::IStream** stream);

  // The same over a file that is already open; `path` is the name Stat reports.
  static archive::HResult Wrap(std::unique_ptr<platform::StreamFile> file, const std::string& path,
                               archive::IStream** stream);

  archive::HResult QueryInterface(const archive::Guid& iid, void** object) override;

  archive::HResult Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
  archive::HResult Write(const void* data, std::uint32_t count, std::uint32_t* written) override;

  archive::HResult Seek(std::int64_t move, std::uint32_t origin,
                        std::uint64_t* newPosition) override;
  archive::HResult SetSize(std::uint64_t newSize) override;
  archive::HResult CopyTo(archive::IStream* destination, std::uint64_t count, std::uint64_t* read,
                          std::uint64_t* written) override;
  archive::HResult Commit(std::uint32_t flags) override;
  archive::HResult Revert() override;
  archive::HResult LockRegion(std::uint64_t offset, std::uint64_t count,
                              std::uint32_t type) override;
  archive::HResult UnlockRegion(std::uint64_t offset, std::uint64_t count,
                                std::uint32_t type) override;
  // Size and times of the open file; the name is the path exactly as given to Create, unless
  // `flag` is kStatFlagNoName. Other fields keep what the caller put there.
  archive::HResult Stat(archive::StreamStat* stat, std::uint32_t flag) override;
  archive::HResult Clone(archive::IStream** clone) override;

 private:
  QuarFileStream(std::unique_ptr<platform::StreamFile> file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}
  ~QuarFileStream() = default;  // closes the file

  std::unique_ptr<platform::StreamFile> file_;
  std::string path_;
};

}  // namespace archive
