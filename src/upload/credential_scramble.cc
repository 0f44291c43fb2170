#include "upload/credential_scramble.h"

#include <atomic>
#include <utility>

namespace upload {

namespace {

// The parameters below are repeated in cmake/ScrambleCredentials.cmake.
constexpr std::uint8_t kChainSeed = 0x5C;

std::uint8_t MixMask(std::size_t index, std::size_t size) {
  return static_cast<std::uint8_t>(0xA7 + 0x3D * index + 0x1F * size);
}

unsigned MixRotation(std::size_t index) { return static_cast<unsigned>((3 * index + 1) % 8); }

std::size_t ExchangePartner(std::size_t index, std::size_t size) { return (index * 7 + 3) % size; }

std::uint8_t RotateRight(std::uint8_t value, unsigned count) {
  return static_cast<std::uint8_t>((value >> count) | (value << ((8 - count) % 8)));
}

}  // namespace

void UnscrambleCredential(std::span<const std::uint8_t> scrambled,
                          std::span<std::uint8_t> restored) {
  const std::size_t size = scrambled.size();
  // Undo the per-byte bit mixing.
  for (std::size_t i = 0; i < size; ++i) {
    restored[i] =
        static_cast<std::uint8_t>(RotateRight(scrambled[i], MixRotation(i)) ^ MixMask(i, size));
  }
  // Undo the chained XOR, from the end so that each byte's scrambled predecessor is still there.
  for (std::size_t i = size; i-- > 1;) restored[i] ^= restored[i - 1];
  if (size > 0) restored[0] ^= kChainSeed;
  // Undo the position exchanges in reverse order.
  for (std::size_t i = size; i-- > 0;) std::swap(restored[i], restored[ExchangePartner(i, size)]);
  restored[size] = 0;
}

void WipeBytes(void* data, std::size_t size) {
  volatile std::uint8_t* bytes = static_cast<volatile std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

RestoredCredential::RestoredCredential(std::span<const std::uint8_t> scrambled)
    : size_(scrambled.size() + 1), bytes_(new std::uint8_t[scrambled.size() + 1]) {
  UnscrambleCredential(scrambled, std::span<std::uint8_t>(bytes_.get(), size_));
}

RestoredCredential::~RestoredCredential() { WipeBytes(bytes_.get(), size_); }

}  // namespace upload
