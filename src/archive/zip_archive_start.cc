#include "archive/zip_archive_start.h"

#include <vector>

#include "archive/zip_record_bytes.h"

namespace archive {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint64_t kSearchSpan = 0xFFFF;  // the library looks this far back from the end
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;

// The last `span` bytes of the file and where they begin.
struct Tail {
  std::uint64_t position = 0;
  std::vector<std::uint8_t> bytes;
};

// The position of the last `signature` that starts within the tail, as the library searches it:
// one found at the very start of the file does not count.
std::optional<std::uint64_t> FindLastSignature(const Tail& tail, std::uint32_t signature) {
  for (std::size_t i = tail.bytes.size(); i >= 4; --i) {
    const std::size_t at = i - 4;
    if (ZipField32(tail.bytes.data() + at) == signature) {
      if (tail.position + at == 0) return std::nullopt;
      return tail.position + at;
    }
  }
  return std::nullopt;
}

// Reads `size` bytes of the record at `position`; false when they are not all in the file.
bool ReadRecord(platform::File& archive, std::uint64_t position, std::vector<std::uint8_t>& record,
                std::size_t size) {
  record.assign(size, 0);
  return ReadZipBytes(archive, position, record.data(), size);
}

struct CentralDirectory {
  std::uint64_t endRecord = 0;  // position of the (zip64) end record that follows it
  std::uint64_t size = 0;
  std::uint64_t offset = 0;  // from the start of the zip
};

// The zip64 end record named by a zip64 locator in the tail, if there is a usable one. Its
// position in the locator counts from the start of the file.
std::optional<CentralDirectory> ReadZip64End(platform::File& archive, const Tail& tail) {
  const std::optional<std::uint64_t> locator = FindLastSignature(tail, kZip64LocatorSignature);
  std::vector<std::uint8_t> record;
  if (!locator || !ReadRecord(archive, *locator, record, kZip64LocatorSize)) return std::nullopt;
  const std::uint32_t endDisk = ZipField32(record.data() + 4);
  const std::uint64_t endPosition = ZipField64(record.data() + 8);
  const std::uint32_t disks = ZipField32(record.data() + 16);
  if (endDisk != 0 || disks != 1 || endPosition == 0) return std::nullopt;
  if (!ReadRecord(archive, endPosition, record, kZip64EndSize) ||
      ZipField32(record.data()) != kZip64EndSignature) {
    return std::nullopt;
  }
  return CentralDirectory{endPosition, ZipField64(record.data() + 40),
                          ZipField64(record.data() + 48)};
}

std::optional<CentralDirectory> ReadEnd(platform::File& archive, const Tail& tail) {
  const std::optional<std::uint64_t> end = FindLastSignature(tail, kEndSignature);
  std::vector<std::uint8_t> record;
  if (!end || !ReadRecord(archive, *end, record, kEndSize)) return std::nullopt;
  return CentralDirectory{*end, ZipField32(record.data() + 12), ZipField32(record.data() + 16)};
}

}  // namespace

std::optional<std::uint64_t> FindZipArchiveStart(platform::File& archive) {
  std::int64_t fileSize = 0;
  if (archive.Size(fileSize) != platform::kErrorSuccess || fileSize < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(fileSize);
  Tail tail;
  tail.position = size - std::min(size, kSearchSpan);
  if (!ReadRecord(archive, tail.position, tail.bytes, size - tail.position)) return std::nullopt;

  std::optional<CentralDirectory> directory = ReadZip64End(archive, tail);
  if (!directory) directory = ReadEnd(archive, tail);
  if (!directory || directory->offset > directory->endRecord ||
      directory->size > directory->endRecord - directory->offset) {
    return std::nullopt;
  }
  return directory->endRecord - directory->offset - directory->size;
}

}  // namespace archive
