// Traditional PKWARE zip encryption ("ZipCrypto"), done here rather than by the zip library:
// Debian's minizip 1.1 refuses a password when reading (it is built without decryption), and on
// LP64 hosts its writer reads zlib's 32-bit CRC table as 64-bit entries, which produces archives no
// other reader can open. The library still does the zip structure; members pass through it raw.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace archive {

inline constexpr std::size_t kZipCryptoHeaderSize = 12;

// The cipher state of one member: three 32-bit keys set from the password.
class ZipCipher {
 public:
  explicit ZipCipher(std::string_view password);

  void Encrypt(std::uint8_t* bytes, std::size_t size);
  void Decrypt(std::uint8_t* bytes, std::size_t size);

 private:
  std::uint8_t KeyStreamByte() const;
  void UpdateKeys(std::uint8_t plain);

  std::uint32_t keys_[3];
};

// The 12-byte encryption header, encrypted with `cipher`: 10 random bytes, then the check bytes
// (bits 16-23 and 24-31 of `check`, which is the member's CRC-32, or the DOS time shifted left 16
// bits when the sizes follow the data in a descriptor).
std::array<std::uint8_t, kZipCryptoHeaderSize> MakeZipCryptoHeader(ZipCipher& cipher,
                                                                   std::uint32_t check);

// Decrypts `header` in place with `cipher` and says whether its last byte is the check byte
// (bits 24-31 of `check`). A wrong password passes with a chance of 1 in 256; the member's CRC-32
// catches the rest.
bool OpenZipCryptoHeader(ZipCipher& cipher, std::array<std::uint8_t, kZipCryptoHeaderSize>& header,
                         std::uint32_t check);

}  // namespace archive
