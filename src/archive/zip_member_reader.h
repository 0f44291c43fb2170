// Reads the current member of an open zip: takes its stored bytes from the archive file itself
// (the zip library only finds the member, see zip_member_location.h), decrypts them (traditional
// PKWARE encryption) and inflates them with zlib. The member's size and CRC-32 are checked before
// its end is reported.
#pragma once

#include <minizip/unzip.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/zip_crypto.h"
#include "platform/file.h"

namespace archive {

class ZipMemberReader {
 public:
  // Error results of Read besides the library's own negative codes.
  static constexpr int kDataError = Z_DATA_ERROR;   // damaged deflate data
  static constexpr int kCheckError = UNZ_CRCERROR;  // size or CRC-32 differs from the directory

  // `zip` is the zip library's handle on the archive at `archivePath`, and the member read is its
  // current one; the reader opens the archive a second time for the member's bytes.
  ZipMemberReader(unzFile zip, std::string archivePath)
      : zip_(zip), archivePath_(std::move(archivePath)) {}
  ZipMemberReader(const ZipMemberReader&) = delete;
  ZipMemberReader& operator=(const ZipMemberReader&) = delete;
  ~ZipMemberReader() { Close(); }

  // Opens the zip's current member. An encrypted member is opened with `password`; false when its
  // check byte does not match (wrong password), when it uses a method other than stored or
  // deflated, or when the member or the archive cannot be read.
  bool Open(std::string_view password);

  // Up to `size` bytes of the member's data: the count (> 0), 0 at the end of the member once its
  // size and CRC-32 have matched, or a negative error.
  int Read(void* buffer, unsigned size);

  // Forgets the open member; the archive file stays open for the next one.
  void Close();

 private:
  bool OpenArchive();
  int ReadRaw(std::uint8_t* buffer, unsigned size);  // decrypted stored bytes; 0 at their end
  int Finish();                                      // 0 or kCheckError

  unzFile zip_;
  std::string archivePath_;
  platform::File archive_;
  std::optional<std::uint64_t> archiveStart_;
  bool open_ = false;
  bool deflated_ = false;
  bool inflating_ = false;
  bool ended_ = false;
  bool streamEnded_ = false;  // inflate has seen the end of the deflate stream
  std::optional<ZipCipher> cipher_;
  z_stream stream_{};
  std::vector<std::uint8_t> input_;
  std::uint64_t storedLeft_ = 0;  // stored bytes of the member not read yet
  std::uint64_t expectedSize_ = 0;
  std::uint32_t expectedCrc_ = 0;
  std::uint64_t produced_ = 0;
  uLong crc_ = 0;
};

}  // namespace archive
