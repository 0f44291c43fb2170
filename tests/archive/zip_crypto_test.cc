/*
 * Checks ZipCipher: only the same password undoes encryption, and the key stream carries state
 * across calls. The encryption header made for a CRC opens again only with the matching CRC, and
 * afterwards it leaves writer and reader in step.
 */
#include "archive/zip_crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the text by value and transforms the copy in place with a freshly keyed cipher.
std::string Encrypted(std::string_view password, std::string text) {
  archive::ZipCipher cipher(password);
  cipher.Encrypt(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  return text;
}

std::string Decrypted(std::string_view password, std::string text) {
  archive::ZipCipher cipher(password);
  cipher.Decrypt(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  return text;
}

TEST(ZipCipherTest, DecryptsWhatItEncryptedWithTheSamePasswordOnly) {
  const std::string plain = "The quick brown fox jumps over the lazy dog";
  const std::string secret = Encrypted("pinewood", plain);
  EXPECT_NE(secret, plain);
  EXPECT_EQ(Decrypted("pinewood", secret), plain);
  EXPECT_NE(Decrypted("pinewooD", secret), plain);
  EXPECT_NE(Encrypted("oakwood", plain), secret);
  // The key stream depends on the bytes before: the same byte twice encrypts differently.
  const std::string repeated = Encrypted("pinewood", std::string(8, 'a'));
  // find_first_not_of finds a byte unlike the first, so the eight encrypted bytes are not all
  // equal.
  EXPECT_NE(repeated.find_first_not_of(repeated[0]), std::string::npos);
}

TEST(ZipCipherTest, PiecesGiveTheSameResultAsOneCall) {
  std::string text = "0123456789abcdefghij";
  const std::string whole = Encrypted("pinewood", text);
  archive::ZipCipher cipher("pinewood");
  auto* bytes = reinterpret_cast<std::uint8_t*>(text.data());
  cipher.Encrypt(bytes, 7);
  // Splitting the 20 bytes as 7 and 13 matches one call, so the cipher keeps its state between
  // calls.
  cipher.Encrypt(bytes + 7, text.size() - 7);
  EXPECT_EQ(text, whole);
}

TEST(ZipCryptoHeaderTest, CarriesTheCheckBytes) {
  const std::uint32_t crc = 0xA1B2C3D4;
  archive::ZipCipher writer("pinewood");
  auto header = archive::MakeZipCryptoHeader(writer, crc);
  // After opening, header holds the check bytes, so the unopened copy is kept for the second
  // check.
  auto copy = header;

  archive::ZipCipher reader("pinewood");
  ASSERT_TRUE(archive::OpenZipCryptoHeader(reader, header, crc));
  // The two highest bytes of 0xA1B2C3D4, stored low first.
  EXPECT_EQ(header[10], 0xB2);
  EXPECT_EQ(header[11], 0xA1);
  // Both ciphers are now in step for the data that follows.
  std::string data = "member data";
  writer.Encrypt(reinterpret_cast<std::uint8_t*>(data.data()), data.size());
  reader.Decrypt(reinterpret_cast<std::uint8_t*>(data.data()), data.size());
  EXPECT_EQ(data, "member data");

  // Another check value does not match the same header.
  archive::ZipCipher again("pinewood");
  // This value differs from crc only in its highest byte, and that alone makes the header fail.
  EXPECT_FALSE(archive::OpenZipCryptoHeader(again, copy, 0x00B2C3D4));
}

}  // namespace
