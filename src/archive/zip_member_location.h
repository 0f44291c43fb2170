// Where the stored bytes of a zip member lie, read from its central directory entry (with the zip64
// values applied, see zip64_extra_field.h) and its local header. The zip library walks the
// central directory and tells which entry is current; reading the entry here gives the 64-bit
// sizes and local header offset that Debian's minizip 1.1 leaves at 0xFFFFFFFF on LP64 hosts.
#pragma once

#include <minizip/unzip.h>

#include <cstdint>

#include "platform/file.h"

namespace archive {

struct ZipMemberLocation {
  std::uint16_t flags = 0;  // general-purpose bits
  std::uint16_t method = 0;
  std::uint32_t dosDate = 0;  // DOS time in the low 16 bits, DOS date in the high 16
  std::uint32_t crc = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t dataPosition = 0;  // of the first stored byte, from the start of the file
};

// Reads the central directory entry at `entryOffset` (from the zip's start, `archiveStart` in the
// file) and the member's local header. False when a record is missing or damaged, when the zip64
// values do not resolve, or when the entry is not the one the library describes in `expected`.
bool LocateZipMember(platform::File& archive, std::uint64_t archiveStart, std::uint64_t entryOffset,
                     const unz_file_info64& expected, ZipMemberLocation& location);

}  // namespace archive
