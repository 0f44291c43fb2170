/*
 * Computes SHA-256 digests incrementally. A SHA256 object holds the eight state words, a 64-bit
 * message bit count split into two 32-bit halves and a 64-byte partial block. Update passes bytes
 * to digest_internal::AbsorbMessage, which keeps the partial block and the count and calls the
 * chosen block transform on whole blocks. Final adds the padding and the big-endian length, then
 * writes the state out as the digest. The constructor calls Init, and after Final every Update is
 * ignored until Init runs again.
 */
#include "archive/sha256.h"

#include <bit>
#include <cstring>

#include "archive/md5_sha256_message.h"

namespace archive {
namespace sha256_internal {

alignas(64) const std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

// Reads four bytes as a big-endian word; the bytes are swapped only on little-endian hosts.
std::uint32_t LoadBigEndian(const std::uint8_t* bytes) {
  std::uint32_t value;
  std::memcpy(&value, bytes, sizeof value);  // unaligned input is fine; compiles to one load
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap32(value);
  return value;
}

inline std::uint32_t BigSigma0(std::uint32_t x) {
  return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
}
inline std::uint32_t BigSigma1(std::uint32_t x) {
  return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
}
inline std::uint32_t SmallSigma0(std::uint32_t x) {
  return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
inline std::uint32_t SmallSigma1(std::uint32_t x) {
  return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}

// One round; the caller rotates the roles of the eight working variables instead of moving them.
inline void Round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d,
                  std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t& h,
                  std::uint32_t constantPlusWord) {
  // Each bit comes from f where e has a 1 and from g where e has a 0; majority gives each bit the
  // value held by at least two of a, b and c.
  const std::uint32_t choose = g ^ (e & (f ^ g));
  const std::uint32_t majority = ((a ^ b) & (b ^ c)) ^ b;
  const std::uint32_t t1 = h + BigSigma1(e) + choose + constantPlusWord;
  d += t1;
  h = t1 + BigSigma0(a) + majority;
}

}  // namespace

void TransformPortable(std::uint32_t state[8], const std::uint8_t* data, std::size_t count) {
  // Each pass absorbs one 64-byte block, and the state carries over from block to block.
  for (; count > 0; --count, data += 64) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(data + 4 * i);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];

    // Four passes of 16 rounds; from the second pass on, the 16-word window is extended first, so
    // only 16 words are ever stored.
    for (int round = 0; round < 64; round += 16) {
      if (round > 0) {
        // The next 16 schedule words, in place: w[j] holds W[t - 16] before and W[t] after.
        for (int j = 0; j < 16; ++j) {
          // For schedule index t = round + j, (j + 14) & 15 holds W[t-2], (j + 9) & 15 holds
          // W[t-7] and (j + 1) & 15 holds W[t-15]; for j = 0, t = 16, these are w[14], w[9] and
          // w[1].
          w[j] += SmallSigma1(w[(j + 14) & 15]) + w[(j + 9) & 15] + SmallSigma0(w[(j + 1) & 15]);
        }
      }
      const std::uint32_t* k = kRoundConstants + round;
      // Each call updates only its d and h; the next call shifts the argument list by one, so the
      // new h acts as a. Sixteen calls are two full cycles of eight, so every variable holds its
      // own role again after each pass.
      Round(a, b, c, d, e, f, g, h, k[0] + w[0]);
      Round(h, a, b, c, d, e, f, g, k[1] + w[1]);
      Round(g, h, a, b, c, d, e, f, k[2] + w[2]);
      Round(f, g, h, a, b, c, d, e, k[3] + w[3]);
      Round(e, f, g, h, a, b, c, d, k[4] + w[4]);
      Round(d, e, f, g, h, a, b, c, k[5] + w[5]);
      Round(c, d, e, f, g, h, a, b, k[6] + w[6]);
      Round(b, c, d, e, f, g, h, a, k[7] + w[7]);
      Round(a, b, c, d, e, f, g, h, k[8] + w[8]);
      Round(h, a, b, c, d, e, f, g, k[9] + w[9]);
      Round(g, h, a, b, c, d, e, f, k[10] + w[10]);
      Round(f, g, h, a, b, c, d, e, k[11] + w[11]);
      Round(e, f, g, h, a, b, c, d, k[12] + w[12]);
      Round(d, e, f, g, h, a, b, c, k[13] + w[13]);
      Round(c, d, e, f, g, h, a, b, k[14] + w[14]);
      Round(b, c, d, e, f, g, h, a, k[15] + w[15]);
    }
    // Adds the block's result back into the state; without this step the transform could be run
    // backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

}  // namespace sha256_internal

namespace {

void StoreBigEndian(std::uint32_t value, std::uint8_t* bytes) {
  // The most significant byte comes first: 0x01020304 becomes 01 02 03 04.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

// The portable transform is the default, and it is replaced only when kFastest is asked for and
// the hardware transform is available.
SHA256::SHA256(Sha256Engine engine) : transform_(sha256_internal::TransformPortable) {
  if (engine == Sha256Engine::kFastest) {
    if (auto hardware = sha256_internal::ShaExtensionTransform()) transform_ = hardware;
  }
  Init();
}

void SHA256::Init() {
  static constexpr std::uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372,
                                                     0xa54ff53a, 0x510e527f, 0x9b05688c,
                                                     0x1f83d9ab, 0x5be0cd19};
  std::memcpy(state_, kInitialState, sizeof state_);
  bitCountHigh_ = 0;
  bitCountLow_ = 0;
  std::memset(block_, 0, sizeof block_);
  std::memset(digest_, 0, sizeof digest_);
  finalized_ = false;
}

void SHA256::Update(const void* data, std::uint32_t length) {
  if (length == 0 || finalized_) return;
  digest_internal::AbsorbMessage(
      block_, bitCountLow_, bitCountHigh_, data, length,
      [this](const std::uint8_t* blocks, std::size_t count) { transform_(state_, blocks, count); });
}

void SHA256::Final() {
  if (finalized_) return;
  // The length is captured before padding, because the padding Update changes the bit count.
  std::uint8_t lengthBytes[8];
  StoreBigEndian(bitCountHigh_, lengthBytes);
  StoreBigEndian(bitCountLow_, lengthBytes + 4);

  // These two Updates go through because finalized_ is set only after them.
  Update(digest_internal::kPadding, digest_internal::PaddingLength(bitCountLow_));
  Update(lengthBytes, 8);

  for (int i = 0; i < 8; ++i) StoreBigEndian(state_[i], digest_ + 4 * i);
  std::memset(block_, 0, sizeof block_);
  finalized_ = true;
}

}  // namespace archive
