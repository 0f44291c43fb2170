// Adds members to one archive that is opened once and closed once, whatever the number of
// members. Each member's data is read twice: once for its CRC-32 (which the encryption header
// needs before anything is written), then in blocks deflated on every core and written in order.
// Memory stays bounded by a few blocks per core, whatever the sizes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/deflate_pipeline.h"
#include "archive/stream.h"
#include "archive/zip_member_writer.h"

namespace archive {

// Data moves from the streams in pieces of this size.
inline constexpr std::uint32_t kPackReadSize = 32768;
// Each member is deflated in blocks of this size, on as many threads as there are cores.
inline constexpr std::size_t kPackBlockSize = 128 * 1024;

class ArchivePacker {
 public:
  // Nothing is opened or created before the first member comes.
  explicit ArchivePacker(std::string archivePath,
                         unsigned threads = DeflatePipeline::DefaultThreads());
  ArchivePacker(const ArchivePacker&) = delete;
  ArchivePacker& operator=(const ArchivePacker&) = delete;
  ~ArchivePacker();

  // Adds the stream's data (read from its start to its end; it must support Read, Seek and Stat)
  // as the member `memberName`, passed through MakeZipEntryName. False when the statistics
  // cannot be read or the archive cannot be opened. Failures found while the member is written
  // come out of Finish.
  bool AddStream(IStream* stream, const std::string& memberName);

  // Writes what is still pending and closes the archive. True when every member added was
  // written whole with the data its CRC-32 was taken from, and the archive was closed without
  // error (also when no member was added: no archive is created then).
  bool Finish();

 private:
  struct Member;
  void SubmitBlock(std::unique_ptr<DeflateBlock> block);
  void WriteBlock(std::unique_ptr<DeflateBlock> block);
  void WriteReadyBlocks();

  std::string archivePath_;
  DeflatePipeline pipeline_;
  ZipArchiveForAdding archive_;
  std::vector<std::uint8_t> crcBuffer_;      // the first pass's reads
  std::unique_ptr<ZipMemberWriter> member_;  // the member being written
  bool memberFailed_ = false;
  std::uint32_t memberCrc_ = 0;
  std::uint64_t memberSize_ = 0;
  bool allWritten_ = true;
  bool finished_ = false;
};

}  // namespace archive
