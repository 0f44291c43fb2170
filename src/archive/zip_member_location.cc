/*
 * Checks one central directory entry against what minizip reported for the current member, then
 * follows the entry to its local header to find where the member's stored bytes start. Offsets
 * inside the records count from the zip's start, so every file position adds `archiveStart`. Any
 * mismatch between the entry, the library's view and the local header rejects the member, so bytes
 * are never read from the wrong place.
 */
#include "archive/zip_member_location.h"

#include <array>
#include <limits>
#include <vector>

#include "archive/zip64_extra_field.h"
#include "archive/zip_record_bytes.h"

namespace archive {
namespace {

constexpr std::uint32_t kCentralEntrySignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kCentralEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

// The entry's fixed fields must be those the library read for the current member.
bool SameEntry(const ZipMemberLocation& location, std::uint16_t nameLength,
               std::uint16_t extraLength, const unz_file_info64& expected) {
  return location.flags == expected.flag && location.method == expected.compression_method &&
         location.dosDate == expected.dosDate && location.crc == expected.crc &&
         nameLength == expected.size_filename && extraLength == expected.size_file_extra;
}

}  // namespace

bool LocateZipMember(platform::File& archive, std::uint64_t archiveStart, std::uint64_t entryOffset,
                     const unz_file_info64& expected, ZipMemberLocation& location) {
  std::array<std::uint8_t, kCentralEntrySize> entry{};
  // Rejects an entry offset whose sum with the start would wrap past 2^64.
  if (entryOffset > std::numeric_limits<std::uint64_t>::max() - archiveStart ||
      !ReadZipBytes(archive, archiveStart + entryOffset, entry.data(), entry.size()) ||
      ZipField32(entry.data()) != kCentralEntrySignature) {
    return false;
  }
  ZipMemberLocation found;
  // Fixed positions in the 46-byte entry: flags at 8, method at 10, DOS time and date at 12, CRC
  // at 16, sizes at 20 and 24, name and extra lengths at 28 and 30, local header offset at 42.
  found.flags = ZipField16(entry.data() + 8);
  found.method = ZipField16(entry.data() + 10);
  found.dosDate = ZipField32(entry.data() + 12);
  found.crc = ZipField32(entry.data() + 16);
  const std::uint16_t nameLength = ZipField16(entry.data() + 28);
  const std::uint16_t extraLength = ZipField16(entry.data() + 30);
  if (!SameEntry(found, nameLength, extraLength, expected)) return false;

  ZipEntryExtent extent;
  extent.compressedSize = ZipField32(entry.data() + 20);
  extent.uncompressedSize = ZipField32(entry.data() + 24);
  extent.localHeaderOffset = ZipField32(entry.data() + 42);
  // The extra field comes after the fixed entry and the name; an entry without one reads zero
  // bytes.
  std::vector<std::uint8_t> extra(extraLength);
  if (!ReadZipBytes(archive, archiveStart + entryOffset + kCentralEntrySize + nameLength,
                    extra.data(), extra.size()) ||
      !ApplyZip64ExtraField(extra, extent)) {
    return false;
  }

  std::array<std::uint8_t, kLocalHeaderSize> header{};
  const std::uint64_t headerPosition = archiveStart + extent.localHeaderOffset;
  // The local header must carry its signature, and its method and name length must match the
  // central entry.
  if (!ReadZipBytes(archive, headerPosition, header.data(), header.size()) ||
      ZipField32(header.data()) != kLocalHeaderSignature ||
      ZipField16(header.data() + 8) != found.method ||
      ZipField16(header.data() + 26) != nameLength) {
    return false;
  }
  found.uncompressedSize = extent.uncompressedSize;
  found.compressedSize = extent.compressedSize;
  // The local extra length at 28 can differ from the central one, so it is taken from the local
  // header. With a 10-byte name and a 20-byte local extra, the data starts 30 + 10 + 20 = 60 bytes
  // after the header.
  found.dataPosition =
      headerPosition + kLocalHeaderSize + nameLength + ZipField16(header.data() + 28);
  // `location` is written only on success.
  location = found;
  return true;
}

}  // namespace archive
