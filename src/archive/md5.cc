/*
 * Computes MD5 digests. Update passes message bytes to the shared block absorber, which calls
 * TransformBlocks for each run of complete 64-byte blocks. Final appends the padding and the
 * little-endian bit length through the same Update path, then stores the four state words as the
 * digest. The state, the bit count and the partial block stay in the CMD5 object between calls;
 * after Final, both Update and Final do nothing until Init starts over.
 */
#include "archive/md5.h"

#include <bit>
#include <cstring>

#include "archive/md5_sha256_message.h"

namespace archive {
namespace {

std::uint32_t LoadLittleEndian(const std::uint8_t* bytes) {
  std::uint32_t value;
  std::memcpy(&value, bytes, sizeof value);  // unaligned input is fine; compiles to one load
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
  return value;
}

// Writes byte by byte with shifts, so the output is little-endian on any host and needs no
// alignment.
void StoreLittleEndian(std::uint32_t value, std::uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The four round functions, each written so that the newest value `b` enters last: everything
// that does not depend on it is computed while the previous step still runs, which shortens the
// dependency chain that bounds MD5's speed.
template <int kShift>
inline void StepF(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t word, std::uint32_t constant) {
  a += word + constant;
  // d ^ (b & (c ^ d)) equals (b & c) | (~b & d) with one fewer operation: b picks each bit from c
  // where it is 1 and from d where it is 0.
  a += d ^ (b & (c ^ d));
  a = std::rotl(a, kShift) + b;
}

template <int kShift>
inline void StepG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t word, std::uint32_t constant) {
  // (b & d) | (c & ~d) as a sum: the two halves share no bit.
  a += word + constant + (c & ~d);
  a += b & d;
  a = std::rotl(a, kShift) + b;
}

template <int kShift>
inline void StepH(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t word, std::uint32_t constant) {
  a += word + constant;
  a += (c ^ d) ^ b;
  a = std::rotl(a, kShift) + b;
}

template <int kShift>
inline void StepI(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t word, std::uint32_t constant) {
  a += word + constant;
  a += c ^ (b | ~d);
  a = std::rotl(a, kShift) + b;
}

// Transforms `count` consecutive 64-byte blocks straight from `data` (any alignment).
void TransformBlocks(std::uint32_t state[4], const std::uint8_t* data, std::size_t count) {
  // The state is kept in locals across all blocks and written back once at the end.
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; count > 0; --count, data += 64) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(data + 4 * i);
    // These are the values from before the 64 steps; they are added back at the end of the block.
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    // The argument order rotates one place per step, so each step updates the register the
    // previous steps left oldest (a, d, c, b in turn), and within a round the shifts repeat every
    // four steps.
    StepF<7>(a, b, c, d, x[0], 0xd76aa478);
    StepF<12>(d, a, b, c, x[1], 0xe8c7b756);
    StepF<17>(c, d, a, b, x[2], 0x242070db);
    StepF<22>(b, c, d, a, x[3], 0xc1bdceee);
    StepF<7>(a, b, c, d, x[4], 0xf57c0faf);
    StepF<12>(d, a, b, c, x[5], 0x4787c62a);
    StepF<17>(c, d, a, b, x[6], 0xa8304613);
    StepF<22>(b, c, d, a, x[7], 0xfd469501);
    StepF<7>(a, b, c, d, x[8], 0x698098d8);
    StepF<12>(d, a, b, c, x[9], 0x8b44f7af);
    StepF<17>(c, d, a, b, x[10], 0xffff5bb1);
    StepF<22>(b, c, d, a, x[11], 0x895cd7be);
    StepF<7>(a, b, c, d, x[12], 0x6b901122);
    StepF<12>(d, a, b, c, x[13], 0xfd987193);
    StepF<17>(c, d, a, b, x[14], 0xa679438e);
    StepF<22>(b, c, d, a, x[15], 0x49b40821);

    // Round two reads the words at index 1 plus 5 per step, modulo 16: 1, 6, 11, 0, 5, 10, and so
    // on.
    StepG<5>(a, b, c, d, x[1], 0xf61e2562);
    StepG<9>(d, a, b, c, x[6], 0xc040b340);
    StepG<14>(c, d, a, b, x[11], 0x265e5a51);
    StepG<20>(b, c, d, a, x[0], 0xe9b6c7aa);
    StepG<5>(a, b, c, d, x[5], 0xd62f105d);
    StepG<9>(d, a, b, c, x[10], 0x02441453);
    StepG<14>(c, d, a, b, x[15], 0xd8a1e681);
    StepG<20>(b, c, d, a, x[4], 0xe7d3fbc8);
    StepG<5>(a, b, c, d, x[9], 0x21e1cde6);
    StepG<9>(d, a, b, c, x[14], 0xc33707d6);
    StepG<14>(c, d, a, b, x[3], 0xf4d50d87);
    StepG<20>(b, c, d, a, x[8], 0x455a14ed);
    StepG<5>(a, b, c, d, x[13], 0xa9e3e905);
    StepG<9>(d, a, b, c, x[2], 0xfcefa3f8);
    StepG<14>(c, d, a, b, x[7], 0x676f02d9);
    StepG<20>(b, c, d, a, x[12], 0x8d2a4c8a);

    // Round three starts at 5 and steps the index by 3 modulo 16: 5, 8, 11, 14, 1, and so on.
    StepH<4>(a, b, c, d, x[5], 0xfffa3942);
    StepH<11>(d, a, b, c, x[8], 0x8771f681);
    StepH<16>(c, d, a, b, x[11], 0x6d9d6122);
    StepH<23>(b, c, d, a, x[14], 0xfde5380c);
    StepH<4>(a, b, c, d, x[1], 0xa4beea44);
    StepH<11>(d, a, b, c, x[4], 0x4bdecfa9);
    StepH<16>(c, d, a, b, x[7], 0xf6bb4b60);
    StepH<23>(b, c, d, a, x[10], 0xbebfbc70);
    StepH<4>(a, b, c, d, x[13], 0x289b7ec6);
    StepH<11>(d, a, b, c, x[0], 0xeaa127fa);
    StepH<16>(c, d, a, b, x[3], 0xd4ef3085);
    StepH<23>(b, c, d, a, x[6], 0x04881d05);
    StepH<4>(a, b, c, d, x[9], 0xd9d4d039);
    StepH<11>(d, a, b, c, x[12], 0xe6db99e5);
    StepH<16>(c, d, a, b, x[15], 0x1fa27cf8);
    StepH<23>(b, c, d, a, x[2], 0xc4ac5665);

    // Round four starts at 0 and steps the index by 7 modulo 16: 0, 7, 14, 5, 12, and so on.
    StepI<6>(a, b, c, d, x[0], 0xf4292244);
    StepI<10>(d, a, b, c, x[7], 0x432aff97);
    StepI<15>(c, d, a, b, x[14], 0xab9423a7);
    StepI<21>(b, c, d, a, x[5], 0xfc93a039);
    StepI<6>(a, b, c, d, x[12], 0x655b59c3);
    StepI<10>(d, a, b, c, x[3], 0x8f0ccc92);
    StepI<15>(c, d, a, b, x[10], 0xffeff47d);
    StepI<21>(b, c, d, a, x[1], 0x85845dd1);
    StepI<6>(a, b, c, d, x[8], 0x6fa87e4f);
    StepI<10>(d, a, b, c, x[15], 0xfe2ce6e0);
    StepI<15>(c, d, a, b, x[6], 0xa3014314);
    StepI<21>(b, c, d, a, x[13], 0x4e0811a1);
    StepI<6>(a, b, c, d, x[4], 0xf7537e82);
    StepI<10>(d, a, b, c, x[11], 0xbd3af235);
    StepI<15>(c, d, a, b, x[2], 0x2ad7d2bb);
    StepI<21>(b, c, d, a, x[9], 0xeb86d391);

    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

}  // namespace

void CMD5::Init() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  bitCountLow_ = 0;
  bitCountHigh_ = 0;
  // Clearing the block and the digest means nothing from an earlier message survives a reset.
  std::memset(block_, 0, sizeof block_);
  std::memset(digest_, 0, sizeof digest_);
  finalized_ = false;
}

void CMD5::Update(const void* data, std::uint32_t length) {
  // The finalized_ guard keeps a finished object unchanged until Init.
  if (length == 0 || finalized_) return;
  digest_internal::AbsorbMessage(block_, bitCountLow_, bitCountHigh_, data, length,
                                 [this](const std::uint8_t* blocks, std::size_t count) {
                                   TransformBlocks(state_, blocks, count);
                                 });
}

void CMD5::Final() {
  if (finalized_) return;
  // The bit count is captured before padding because absorbing the padding advances it. For
  // example, a 3-byte message has count 24, takes 53 padding bytes to reach 56, and the 8 length
  // bytes then complete one 64-byte block.
  std::uint8_t lengthBytes[8];
  StoreLittleEndian(bitCountLow_, lengthBytes);
  StoreLittleEndian(bitCountHigh_, lengthBytes + 4);

  // PaddingLength is never zero, so this Update always runs. When 56 or more bytes are already in
  // the block, the padding spills into a second block: 60 used takes 60 padding bytes, and the 8
  // length bytes end at 128.
  Update(digest_internal::kPadding, digest_internal::PaddingLength(bitCountLow_));
  Update(lengthBytes, 8);

  // The digest is the four state words, each stored little-endian, a first.
  for (int i = 0; i < 4; ++i) StoreLittleEndian(state_[i], digest_ + 4 * i);
  std::memset(block_, 0, sizeof block_);
  finalized_ = true;
}

}  // namespace archive
