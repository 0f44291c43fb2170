// The MD5 and SHA-256 texts of a file's content, as the metadata lists them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/file.h"

namespace archive {

struct DigestTexts {
  std::string md5;     // 32 lower-case hexadecimal digits once computed
  std::string sha256;  // 64 lower-case hexadecimal digits once computed
};

// Reads `file` (open with read access) from its start to its end once, feeding MD5 and SHA-256
// from the same buffer, and sets both texts. Both are left as they are when the size cannot be
// read, the file is empty, or a read fails: a digest of part of a file is never reported.
void ComputeFileDigests(DigestTexts& out, platform::File& file);

namespace file_digests_internal {

// The read size that ComputeFileDigests uses.
extern const std::size_t kReadSize;

// ComputeFileDigests with another read size (the result is the same), to measure the choice.
void ComputeFileDigestsWithReadSize(DigestTexts& out, platform::File& file, std::size_t readSize);

}  // namespace file_digests_internal
}  // namespace archive
