// What MD5 and SHA-256 share: the message is cut into 64-byte blocks, its length is counted in
// bits as two 32-bit halves, and it is padded with 0x80 and zeros up to 56 bytes modulo 64 before
// the 8 bytes of the length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace archive::digest_internal {

inline constexpr std::size_t kBlockSize = 64;

// Adds `length` bytes to the bit count, then hands every completed block to
// `transform(blocks, count)`: the partial block once it fills, whole blocks straight from `data`
// (whatever its alignment), and keeps the rest in `block`.
template <typename Transform>
void AbsorbMessage(std::uint8_t (&block)[kBlockSize], std::uint32_t& bitCountLow,
                   std::uint32_t& bitCountHigh, const void* data, std::uint32_t length,
                   Transform transform) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t used = (bitCountLow >> 3) % kBlockSize;

  const std::uint32_t bits = length << 3;
  bitCountLow += bits;
  if (bitCountLow < bits) ++bitCountHigh;
  bitCountHigh += length >> 29;

  if (used != 0) {
    const std::size_t take = std::min<std::size_t>(kBlockSize - used, length);
    std::memcpy(block + used, bytes, take);
    used += take;
    bytes += take;
    length -= static_cast<std::uint32_t>(take);
    if (used < kBlockSize) return;
    transform(block, 1);
  }
  const std::size_t wholeBlocks = length / kBlockSize;
  if (wholeBlocks != 0) transform(bytes, wholeBlocks);
  std::memcpy(block, bytes + wholeBlocks * kBlockSize, length % kBlockSize);
}

// The 0x80 and zeros that go before the 8 length bytes, and how many of them a message of
// `bitCountLow` (low half) bits takes.
inline constexpr std::uint8_t kPadding[kBlockSize] = {0x80};
inline std::uint32_t PaddingLength(std::uint32_t bitCountLow) {
  const std::size_t used = (bitCountLow >> 3) % kBlockSize;
  return static_cast<std::uint32_t>(used < 56 ? 56 - used : 56 + kBlockSize - used);
}

}  // namespace archive::digest_internal
