/*
 * Generates deterministic test bytes: equal size and seed give equal output.
 */
#include "support/test_bytes.h"

namespace testing_support {

std::string MixedBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned state = seed;
  for (std::size_t i = 0; i < size; ++i) {
    // Linear congruential step; each pseudo-random byte takes bits 16 to 23 of the state.
    state = state * 1103515245u + 12345u;
    switch (i % 3) {
      case 0:
        // Wraps at 256; with seed 1, positions 0, 3 and 6 hold 1, 2 and 3.
        bytes[i] = static_cast<char>((i / 3 + seed) & 0xFF);
        break;
      case 1:
        bytes[i] = static_cast<char>(state >> 16);
        break;
      default:
        bytes[i] = static_cast<char>('a' + i % 7);
        break;
    }
  }
  return bytes;
}

}  // namespace testing_support
