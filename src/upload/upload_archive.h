// Reading the submission archive whole into memory, so that the body can be sent again after a
// challenge without reading the file again.
#pragma once

#include <string>
#include <vector>

namespace upload {

enum class ArchiveRead {
  kRead,
  kUnreadable,  // cannot be opened, is empty, or cannot be read whole
  kTooLarge,    // larger than kUploadSizeLimit; nothing was read
};

// The size is checked before anything is read, so an oversized file is never loaded.
ArchiveRead ReadUploadArchive(const std::string& path, std::vector<unsigned char>& bytes);

}  // namespace upload
