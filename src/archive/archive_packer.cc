#include "archive/archive_packer.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "archive/block_deflater.h"
#include "archive/dos_time_stamp.h"
#include "archive/zip_entry_name.h"

namespace archive {

// What a member's blocks carry to the writing side.
struct ArchivePacker::Member {
  std::string name;
  std::uint32_t dosTime = 0;
  std::uint64_t statSize = 0;  // decides Zip64
  std::uint64_t crcSize = 0;   // bytes the CRC-32 was taken over
  std::uint32_t crc = 0;
  bool first = true;  // the next block to write opens the member
};

namespace {

// A few blocks per worker keep every core busy while the caller reads and writes.
constexpr std::size_t kBlocksInFlightPerThread = 3;

// Reads from the stream until `size` bytes are in `bytes` (appended) or the data ends; a failed
// read ends it like the end of the data.
void ReadUpTo(IStream* stream, std::vector<std::uint8_t>& bytes, std::size_t size) {
  while (bytes.size() < size) {
    const std::size_t used = bytes.size();
    const auto piece =
        static_cast<std::uint32_t>(std::min<std::size_t>(size - used, kPackReadSize));
    bytes.resize(used + piece);
    std::uint32_t read = 0;
    const HResult result = stream->Read(bytes.data() + used, piece, &read);
    bytes.resize(used + (Failed(result) ? 0 : std::min(read, piece)));
    if (Failed(result) || read == 0) return;
  }
}

}  // namespace

ArchivePacker::ArchivePacker(std::string archivePath, unsigned threads)
    : archivePath_(std::move(archivePath)),
      pipeline_(threads, kBlocksInFlightPerThread * (threads == 0 ? 1 : threads)) {}

ArchivePacker::~ArchivePacker() { Finish(); }

bool ArchivePacker::AddStream(IStream* stream, const std::string& memberName) {
  if (stream == nullptr || finished_) return false;
  auto member = std::make_shared<Member>();
  member->name = memberName;
  MakeZipEntryName(member->name);  // a bare file name comes back as it was

  // First pass: the CRC-32, which the encryption header carries.
  std::vector<std::uint8_t>& buffer = crcBuffer_;
  buffer.resize(kPackReadSize);
  uLong crc = 0;
  if (Failed(stream->Seek(0, kStreamSeekSet, nullptr))) return false;
  for (;;) {
    std::uint32_t read = 0;
    if (Failed(stream->Read(buffer.data(), kPackReadSize, &read)) || read == 0) break;
    read = std::min(read, kPackReadSize);
    crc = crc32(crc, buffer.data(), read);
    member->crcSize += read;
  }
  member->crc = static_cast<std::uint32_t>(crc);
  if (Failed(stream->Seek(0, kStreamSeekSet, nullptr))) return false;

  StreamStat stat;
  if (Failed(stream->Stat(&stat, kStatFlagNoName))) return false;
  member->statSize = stat.size;
  member->dosTime = DosTimeStampFromFileTime(stat.mtime).value_or(kEarliestDosTimeStamp);

  if (!archive_.IsOpen() && !archive_.Open(archivePath_)) {
    allWritten_ = false;
    return false;
  }

  // Second pass: blocks of the data, each primed with the 32 KiB before it. A block is queued
  // once the next one has been read, so that the last one is known to be last.
  std::unique_ptr<DeflateBlock> current = pipeline_.NewBlock();
  current->tag = member;
  ReadUpTo(stream, current->input, kPackBlockSize);
  for (;;) {
    std::unique_ptr<DeflateBlock> next;
    if (current->input.size() == kPackBlockSize) {
      next = pipeline_.NewBlock();
      next->tag = member;
      const std::size_t keep = std::min(current->input.size(), kDeflateWindowSize);
      next->dictionary.assign(current->input.end() - static_cast<std::ptrdiff_t>(keep),
                              current->input.end());
      ReadUpTo(stream, next->input, kPackBlockSize);
      if (next->input.empty()) {
        pipeline_.Recycle(std::move(next));
      }
    }
    current->last = next == nullptr;
    SubmitBlock(std::move(current));
    if (next == nullptr) break;
    current = std::move(next);
  }
  return true;
}

void ArchivePacker::SubmitBlock(std::unique_ptr<DeflateBlock> block) {
  while (pipeline_.Full()) WriteBlock(pipeline_.TakeOldest(true));
  pipeline_.Submit(std::move(block));
  WriteReadyBlocks();
}

void ArchivePacker::WriteReadyBlocks() {
  while (std::unique_ptr<DeflateBlock> block = pipeline_.TakeOldest(false)) {
    WriteBlock(std::move(block));
  }
}

void ArchivePacker::WriteBlock(std::unique_ptr<DeflateBlock> block) {
  auto* member = static_cast<Member*>(block->tag.get());
  if (member->first) {
    member->first = false;
    memberFailed_ = false;
    memberCrc_ = 0;
    memberSize_ = 0;
    // The zip library would lose track of a member whose opening failed on a write.
    if (!archive_.ReadyForMember()) {
      memberFailed_ = true;
    } else {
      try {
        member_ = std::make_unique<ZipMemberWriter>(archive_.get(), member->name, member->dosTime,
                                                    member->statSize, member->crc);
      } catch (const ZipWriteError&) {
        memberFailed_ = true;
      }
    }
  }
  if (!block->ok) memberFailed_ = true;
  memberCrc_ = static_cast<std::uint32_t>(
      crc32_combine(memberCrc_, block->crc, static_cast<z_off_t>(block->input.size())));
  memberSize_ += block->input.size();
  if (member_ != nullptr && !memberFailed_) {
    try {
      member_->Write(block->output.data(), block->output.size());
    } catch (const ZipWriteError&) {
      memberFailed_ = true;
    }
  }
  if (block->last) {
    // Data that changed between the passes would not match the CRC-32 in the headers.
    if (memberCrc_ != member->crc || memberSize_ != member->crcSize) memberFailed_ = true;
    if (member_ != nullptr) {
      try {
        member_->Finish(memberSize_);
      } catch (const ZipWriteError&) {
        memberFailed_ = true;
      }
      member_.reset();
    }
    if (memberFailed_) allWritten_ = false;
  }
  pipeline_.Recycle(std::move(block));
}

bool ArchivePacker::Finish() {
  if (finished_) return allWritten_;
  finished_ = true;
  while (std::unique_ptr<DeflateBlock> block = pipeline_.TakeOldest(true)) {
    WriteBlock(std::move(block));
  }
  member_.reset();
  if (archive_.Close() != ZIP_OK) allWritten_ = false;
  return allWritten_;
}

}  // namespace archive
