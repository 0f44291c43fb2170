// Test data for files, streams and archives.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

// `size` bytes that hold every byte value within any 768 of them (zero and the legacy scramble
// byte included) and deflate only partly: a counter byte, a pseudo-random byte and a letter in
// turn. `seed` varies the pseudo-random bytes.
std::string MixedBytes(std::size_t size, unsigned seed = 1);

}  // namespace testing_support
