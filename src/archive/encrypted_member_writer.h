// Writes one new member of an open zip: deflates (or stores) the data and encrypts it with
// traditional PKWARE encryption here, handing the result to the zip library raw (see
// zip_crypto.h for why the library does not encrypt it itself). The CRC-32 of the data must be
// known before the member is opened, because the encryption header carries it.
#pragma once

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "archive/zip_crypto.h"

namespace archive {

struct MemberSettings {
  bool deflate = true;  // method 8, else stored (method 0)
  int level = Z_DEFAULT_COMPRESSION;
  int memLevel = 8;
  int strategy = Z_DEFAULT_STRATEGY;
  uLong versionMadeBy = 0;
  uLong extraFlags = 0;  // general-purpose bits besides encryption, e.g. 0x800 for UTF-8 names
  // With deflate: Write takes the member's raw deflate stream, made by the caller (who closes the
  // member with CloseDeflated), and only encrypts it.
  bool callerDeflates = false;
};

class EncryptedMemberWriter {
 public:
  explicit EncryptedMemberWriter(zipFile zip) : zip_(zip) {}
  EncryptedMemberWriter(const EncryptedMemberWriter&) = delete;
  EncryptedMemberWriter& operator=(const EncryptedMemberWriter&) = delete;
  ~EncryptedMemberWriter() { Close(); }

  // Opens the member `name` (UTF-8), `size` bytes whose CRC-32 is `crc`. An empty password stores
  // the member unencrypted. Returns ZIP_OK or the error.
  int Open(const char* name, const zip_fileinfo& info, std::string_view password, std::uint32_t crc,
           std::uint64_t size, const MemberSettings& settings = {});

  // Appends data; ZIP_OK or the error (also when no member is open).
  int Write(const void* data, unsigned size);

  // Finishes the member: the size written and the CRC-32 given to Open go into its headers.
  // ZIP_OK, or the error of this or an earlier call. Nothing happens when no member is open.
  int Close();

  // Close for a member whose data the caller deflated: `uncompressedSize` goes into its headers.
  int CloseDeflated(std::uint64_t uncompressedSize) {
    written_ = uncompressedSize;
    return Close();
  }

 private:
  int Deflate(int flush);
  int Put(std::uint8_t* bytes, unsigned size);  // encrypts in place, then writes

  zipFile zip_;
  bool open_ = false;
  bool deflating_ = false;
  int error_ = ZIP_OK;
  std::optional<ZipCipher> cipher_;
  z_stream stream_{};
  std::vector<std::uint8_t> output_;
  std::vector<std::uint8_t> scratch_;
  std::uint64_t written_ = 0;
  std::uint32_t crc_ = 0;
};

}  // namespace archive
