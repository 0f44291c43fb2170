// Digests of in-memory data for the digest tests: fed whole or in pieces, as hexadecimal text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace digest_testing {

inline std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Feeds `data` to a fresh digest in the given piece sizes (cycled) and returns the hex digest.
template <typename Digest>
std::string DigestInPieces(Digest& digest, const std::string& data,
                           const std::vector<std::size_t>& pieces) {
  digest.Init();
  std::size_t offset = 0;
  for (std::size_t i = 0; offset < data.size(); ++i) {
    const std::size_t size = std::min(pieces[i % pieces.size()], data.size() - offset);
    digest.Update(data.data() + offset, static_cast<std::uint32_t>(size));
    offset += size;
  }
  digest.Final();
  return Hex(digest.digest(), Digest::kDigestSize);
}

template <typename Digest>
std::string DigestWhole(Digest& digest, const std::string& data) {
  return DigestInPieces(digest, data, {data.size() + 1});
}

}  // namespace digest_testing
