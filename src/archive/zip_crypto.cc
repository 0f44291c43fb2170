/*
 * Implements the three-key PKWARE stream cipher on top of zlib's CRC-32 table. Each byte is XORed
 * with a key-stream byte taken from the third key, and then the plain byte is fed into all three
 * keys. Encrypting and decrypting therefore advance the same state and must see the same bytes in
 * the same order. A member's cipher first processes its 12-byte header, which MakeZipCryptoHeader
 * builds and OpenZipCryptoHeader checks, and the member's data then continues the same key stream.
 */
#include "archive/zip_crypto.h"

#include <zlib.h>

#include <random>

namespace archive {
namespace {

// One step of the CRC-32 register, without the pre- and post-inversion of crc32().
std::uint32_t CrcStep(std::uint32_t crc, std::uint8_t byte) {
  // Fetched once and shared by every call; the index is the low byte of the key XORed with the
  // input byte.
  static const z_crc_t* const table = get_crc_table();
  return static_cast<std::uint32_t>(table[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
}

}  // namespace

ZipCipher::ZipCipher(std::string_view password) : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
  // Each password byte goes through the same update as a plaintext byte, so the keys depend on
  // every byte of the password in order.
  for (char c : password) UpdateKeys(static_cast<std::uint8_t>(c));
}

std::uint8_t ZipCipher::KeyStreamByte() const {
  // The low 16 bits of the third key with bit 1 forced on; the key-stream byte is bits 8-15 of
  // temp times temp with bit 0 flipped.
  const std::uint32_t temp = (keys_[2] & 0xFFFFu) | 2u;
  return static_cast<std::uint8_t>(((temp * (temp ^ 1u)) >> 8) & 0xFFu);
}

void ZipCipher::UpdateKeys(std::uint8_t plain) {
  keys_[0] = CrcStep(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFFu)) * 134775813u + 1u;
  keys_[2] = CrcStep(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
}

void ZipCipher::Encrypt(std::uint8_t* bytes, std::size_t size) {
  // The keys live in locals during the loop: stores through `bytes` may alias the members, which
  // would make the compiler reload them for every byte.
  static const z_crc_t* const table = get_crc_table();
  std::uint32_t key0 = keys_[0];
  std::uint32_t key1 = keys_[1];
  std::uint32_t key2 = keys_[2];
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t plain = bytes[i];
    const std::uint32_t temp = (key2 & 0xFFFFu) | 2u;
    bytes[i] = static_cast<std::uint8_t>(plain ^ ((temp * (temp ^ 1u)) >> 8));
    key0 = static_cast<std::uint32_t>(table[(key0 ^ plain) & 0xFF]) ^ (key0 >> 8);
    key1 = (key1 + (key0 & 0xFFu)) * 134775813u + 1u;
    key2 = static_cast<std::uint32_t>(table[(key2 ^ (key1 >> 24)) & 0xFF]) ^ (key2 >> 8);
  }
  keys_[0] = key0;
  keys_[1] = key1;
  keys_[2] = key2;
}

void ZipCipher::Decrypt(std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    // The key update takes the decrypted byte, just as Encrypt updates with the byte before
    // encrypting it; this keeps both sides in step.
    const auto plain = static_cast<std::uint8_t>(bytes[i] ^ KeyStreamByte());
    UpdateKeys(plain);
    bytes[i] = plain;
  }
}

std::array<std::uint8_t, kZipCryptoHeaderSize> MakeZipCryptoHeader(ZipCipher& cipher,
                                                                   std::uint32_t check) {
  // Seeded once per thread, so concurrent callers never share a generator.
  static thread_local std::mt19937 generator{std::random_device{}()};
  std::array<std::uint8_t, kZipCryptoHeaderSize> header{};
  for (std::size_t i = 0; i < kZipCryptoHeaderSize - 2; ++i) {
    header[i] = static_cast<std::uint8_t>(generator() & 0xFFu);
  }
  header[kZipCryptoHeaderSize - 2] = static_cast<std::uint8_t>((check >> 16) & 0xFFu);
  header[kZipCryptoHeaderSize - 1] = static_cast<std::uint8_t>((check >> 24) & 0xFFu);
  // Encrypting the header advances `cipher`, so the member's data has to be encrypted with this
  // same object right after it.
  cipher.Encrypt(header.data(), header.size());
  return header;
}

bool OpenZipCryptoHeader(ZipCipher& cipher, std::array<std::uint8_t, kZipCryptoHeaderSize>& header,
                         std::uint32_t check) {
  cipher.Decrypt(header.data(), header.size());
  // Only the last byte is compared, even though both check bytes were written.
  return header[kZipCryptoHeaderSize - 1] == static_cast<std::uint8_t>((check >> 24) & 0xFFu);
}

}  // namespace archive
