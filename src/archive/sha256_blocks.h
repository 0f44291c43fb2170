// The SHA-256 block transforms behind archive::SHA256: the portable one and, on x86 CPUs that
// have them, one built on the SHA extensions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive::sha256_internal {

// K0..K63, the first 32 bits of the fractional parts of the cube roots of the first 64 primes.
extern const std::uint32_t kRoundConstants[64];

// Absorbs `count` consecutive 64-byte blocks of `data` (any alignment) into `state` (H0..H7).
using BlockTransform = void (*)(std::uint32_t state[8], const std::uint8_t* data,
                                std::size_t count);

void TransformPortable(std::uint32_t state[8], const std::uint8_t* data, std::size_t count);

// The transform that uses the x86 SHA extensions, or null when this CPU (or build) lacks them.
// The CPU is asked once.
BlockTransform ShaExtensionTransform();

}  // namespace archive::sha256_internal
