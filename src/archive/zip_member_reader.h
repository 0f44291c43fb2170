// Reads the current member of an open zip: decrypts it (traditional PKWARE encryption) and
// inflates it with zlib, taking the member's stored bytes raw from the zip library. The member's
// size and CRC-32 are checked before its end is reported.
#pragma once

#include <minizip/unzip.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "archive/zip_crypto.h"

namespace archive {

class ZipMemberReader {
 public:
  // Error results of Read besides the library's own negative codes.
  static constexpr int kDataError = Z_DATA_ERROR;   // damaged deflate data
  static constexpr int kCheckError = UNZ_CRCERROR;  // size or CRC-32 differs from the directory

  explicit ZipMemberReader(unzFile zip) : zip_(zip) {}
  ZipMemberReader(const ZipMemberReader&) = delete;
  ZipMemberReader& operator=(const ZipMemberReader&) = delete;
  ~ZipMemberReader() { Close(); }

  // Opens the zip's current member. An encrypted member is opened with `password`; false when its
  // check byte does not match (wrong password), when it uses a method other than stored or
  // deflated, or when the library cannot open it.
  bool Open(std::string_view password);

  // Up to `size` bytes of the member's data: the count (> 0), 0 at the end of the member once its
  // size and CRC-32 have matched, or a negative error.
  int Read(void* buffer, unsigned size);

  // Closes the member in the library (its result does not matter: nothing is checked there).
  void Close();

 private:
  int ReadRaw(std::uint8_t* buffer, unsigned size);  // decrypted stored bytes; 0 at their end
  int Finish();                                      // 0 or kCheckError

  unzFile zip_;
  bool open_ = false;
  bool deflated_ = false;
  bool inflating_ = false;
  bool ended_ = false;
  bool streamEnded_ = false;  // inflate has seen the end of the deflate stream
  std::optional<ZipCipher> cipher_;
  z_stream stream_{};
  std::vector<std::uint8_t> input_;
  std::uint64_t expectedSize_ = 0;
  std::uint32_t expectedCrc_ = 0;
  std::uint64_t produced_ = 0;
  uLong crc_ = 0;
};

}  // namespace archive
