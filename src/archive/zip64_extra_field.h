// The zip64 extended-information extra field (header ID 0x0001). A central directory entry whose
// uncompressed size, compressed size or local header offset does not fit its 32-bit field holds
// 0xFFFFFFFF there, and the real 64-bit value follows in this field: only the values so marked,
// always in that order. Debian's minizip 1.1 never applies it on LP64 hosts (it compares the
// 32-bit fields with (unsigned long)-1, which is 2^64-1 there), so the entry is read here.
#pragma once

#include <cstdint>
#include <span>

namespace archive {

inline constexpr std::uint32_t kZip64Marker = 0xFFFFFFFFu;

// The values of a central directory entry that the zip64 field can widen.
struct ZipEntryExtent {
  std::uint64_t uncompressedSize = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t localHeaderOffset = 0;
};

// `extent` holds the entry's 32-bit values; each one that is the marker takes the next 64-bit value
// of the zip64 field found in `extraField` (the entry's whole extra field). True when every marked
// value got its value (the extra field is not read when none is marked). False, leaving `extent`
// unchanged, when the zip64 field is missing or too short, when a block of the extra field claims
// more bytes than are left before it, or when a value is 2^63 or more, which no file position
// reaches.
bool ApplyZip64ExtraField(std::span<const std::uint8_t> extraField, ZipEntryExtent& extent);

}  // namespace archive
