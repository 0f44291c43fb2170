/*
 * Hashes journal bodies and decodes Basic credentials, using OpenSSL's libcrypto.
 */
#include "backend/digest.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <vector>

namespace backend {

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  // Each of the 32 digest bytes becomes two lower-case hex digits, 64 in all; the three chars hold
  // two digits and the terminator.
  for (unsigned char b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

std::optional<std::string> DecodeBase64(const std::string& text) {
  // Whitespace and any other character outside the alphabet are refused. The empty text passes and
  // decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  for (char c : text) {
    const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '+' || c == '/' || c == '=';
    if (!valid) return std::nullopt;
  }
  // Four characters decode to at most three bytes; the extra byte is spare room.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 1);
  const int length =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  // EVP_DecodeBlock keeps the zero bytes that stand for '=' padding; drop them.
  std::size_t padding = 0;
  // Example: eight characters ending in "==" decode to length 6; minus 2 for padding, that leaves
  // 4 bytes.
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  return std::string(reinterpret_cast<const char*>(out.data()),
                     static_cast<std::size_t>(length) - padding);
}

}  // namespace backend
