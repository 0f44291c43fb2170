#include "archive/file_digests.h"

#include <cstdint>
#include <memory>
#include <new>

#include "archive/md5.h"
#include "archive/sha256.h"

namespace archive {
namespace file_digests_internal {

// Chosen by measurement (bench/digests_bench, BM_ComputeFileDigests: a cached 64 MiB file, CPU
// time with the reads, medians of 5 runs on a 2.6 GHz Xeon): 4 KiB 450 MB/s, 16 KiB 463, 64 KiB
// 469, 256 KiB 473, 1 MiB 458, against about 490 MB/s for hashing the same bytes from memory.
// Hashing sets the pace; 64 KiB reads are within 1% of the best, take 16 times fewer read calls
// than 4 KiB (which counts more where a call costs more, as ReadFile on Windows), and leave the
// buffer in the L2 cache for the second digest.
const std::size_t kReadSize = 64 * 1024;

namespace {

std::string LowerHex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(2 * size, '0');
  for (std::size_t i = 0; i < size; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

void ComputeFileDigestsWithReadSize(DigestTexts& out, platform::File& file, std::size_t readSize) {
  std::int64_t size = 0;
  if (file.Size(size) != platform::kErrorSuccess || size <= 0) return;
  std::int64_t position = 0;
  if (file.Seek(0, platform::SeekOrigin::kBegin, position) != platform::kErrorSuccess) return;

  // One buffer per file, none per read.
  const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[readSize]);
  if (!buffer) return;
  CMD5 md5;
  SHA256 sha256;
  for (;;) {
    std::uint32_t done = 0;
    if (file.Read(buffer.get(), static_cast<std::uint32_t>(readSize), done) !=
        platform::kErrorSuccess) {
      return;
    }
    if (done == 0) break;
    md5.Update(buffer.get(), done);
    sha256.Update(buffer.get(), done);
  }
  md5.Final();
  sha256.Final();
  out.md5 = LowerHex(md5.digest(), CMD5::kDigestSize);
  out.sha256 = LowerHex(sha256.digest(), SHA256::kDigestSize);
}

}  // namespace file_digests_internal

void ComputeFileDigests(DigestTexts& out, platform::File& file) {
  file_digests_internal::ComputeFileDigestsWithReadSize(out, file,
                                                        file_digests_internal::kReadSize);
}

}  // namespace archive
