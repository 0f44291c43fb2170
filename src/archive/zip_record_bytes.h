// The little-endian fields of zip records, and exact reads of records from an archive file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace archive {

inline std::uint16_t ZipField16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t ZipField32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(ZipField16(bytes)) |
         (static_cast<std::uint32_t>(ZipField16(bytes + 2)) << 16);
}

inline std::uint64_t ZipField64(const std::uint8_t* bytes) {
  return static_cast<std::uint64_t>(ZipField32(bytes)) |
         (static_cast<std::uint64_t>(ZipField32(bytes + 4)) << 32);
}

// Reads exactly `size` bytes at `position` from the start of `file`; false when the file ends
// first, the position is out of reach, or a call fails. The file pointer is left after them.
bool ReadZipBytes(platform::File& file, std::uint64_t position, std::uint8_t* buffer,
                  std::size_t size);

}  // namespace archive
