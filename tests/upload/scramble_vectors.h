// Texts scrambled at configure time by the build's own scrambler (generated scramble_vectors.cc).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace upload_test {

struct ScrambleVector {
  std::string textHex;  // the clear text's bytes in hex
  std::vector<std::uint8_t> scrambled;
};

extern const std::vector<ScrambleVector> kScrambleVectors;

}  // namespace upload_test
