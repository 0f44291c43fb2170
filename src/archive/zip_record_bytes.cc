/*
 * Seeks to an absolute position, then reads until the requested count is in the buffer. Counts
 * above 4 GiB - 1 are split into several platform reads.
 */
#include "archive/zip_record_bytes.h"

#include <algorithm>
#include <limits>

namespace archive {

bool ReadZipBytes(platform::File& file, std::uint64_t position, std::uint8_t* buffer,
                  std::size_t size) {
  constexpr auto kLastPosition =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Both the start and the end must stay within the signed 64-bit range that the platform seek
  // takes.
  if (position > kLastPosition || size > kLastPosition - position) return false;
  std::int64_t reached = 0;
  if (file.Seek(static_cast<std::int64_t>(position), platform::SeekOrigin::kBegin, reached) !=
      platform::kErrorSuccess) {
    return false;
  }
  for (std::size_t done = 0; done < size;) {
    const auto piece = static_cast<std::uint32_t>(
        std::min<std::size_t>(size - done, std::numeric_limits<std::uint32_t>::max()));
    std::uint32_t got = 0;
    // A read of zero bytes means the file ended before `size` bytes were read.
    if (file.Read(buffer + done, piece, got) != platform::kErrorSuccess || got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace archive
