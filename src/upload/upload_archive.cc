/*
 * Loads the archive into memory after checking its size: the size comes from seeking to the end,
 * the position is put back at the start, and the bytes are read in pieces until the vector is
 * full.
 */
#include "upload/upload_archive.h"

#include <algorithm>
#include <cstdint>

#include "platform/file.h"
#include "upload/sample_upload.h"

namespace upload {

ArchiveRead ReadUploadArchive(const std::string& path, std::vector<unsigned char>& bytes) {
  bytes.clear();
  platform::File file;
  if (platform::OpenFile(path, platform::FileAccess::kRead,
                         platform::FileDisposition::kOpenExisting, platform::kShareRead,
                         file) != 0) {
    return ArchiveRead::kUnreadable;
  }
  std::int64_t size = 0;
  std::int64_t start = 0;
  if (file.Seek(0, platform::SeekOrigin::kEnd, size) != 0 ||
      file.Seek(0, platform::SeekOrigin::kBegin, start) != 0 || size <= 0) {
    return ArchiveRead::kUnreadable;
  }
  // Checked before the resize, so an oversized file allocates nothing.
  if (size > kUploadSizeLimit) return ArchiveRead::kTooLarge;
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t have = 0;
  while (have < bytes.size()) {
    // At most 1 MiB per call, which keeps the count within the 32-bit read size.
    const auto want =
        static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size() - have, 1 << 20));
    std::uint32_t done = 0;
    // A read that returns no bytes before the expected size ends as unreadable instead of looping
    // forever.
    if (file.Read(bytes.data() + have, want, done) != 0 || done == 0) {
      bytes.clear();
      return ArchiveRead::kUnreadable;  // an error, or the file shrank under us
    }
    have += done;
  }
  return ArchiveRead::kRead;
}

}  // namespace upload
