// SHA-256 (FIPS 180-4), the digest that the metadata lists beside MD5 for every restored file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/sha256_blocks.h"

namespace archive {

// Which block transform a SHA256 object uses. Both give the same digest; kPortable exists so that
// the plain code is tested and measured on machines whose CPU has the SHA extensions.
enum class Sha256Engine {
  kFastest,   // the x86 SHA extensions when this CPU has them, else the portable code
  kPortable,  // the portable code always
};

class SHA256 {
 public:
  static constexpr std::size_t kDigestSize = 32;

  SHA256() : SHA256(Sha256Engine::kFastest) {}
  explicit SHA256(Sha256Engine engine);
  virtual ~SHA256() = default;

  // The standard initial state; everything absorbed so far is forgotten.
  void Init();
  // Absorbs `length` bytes; nothing happens when `length` is 0 or after Final.
  void Update(const void* data, std::uint32_t length);
  // Pads, completes the digest and wipes the partial block; a second call does nothing.
  void Final();

  // The 32 digest bytes, valid after Final.
  const std::uint8_t* digest() const { return digest_; }

  // True when this object transforms with the SHA extensions.
  bool UsesShaExtensions() const { return transform_ != sha256_internal::TransformPortable; }

 private:
  std::uint32_t state_[8];
  std::uint32_t bitCountHigh_;
  std::uint32_t bitCountLow_;
  std::uint8_t block_[64];
  std::uint8_t digest_[kDigestSize];
  bool finalized_;
  sha256_internal::BlockTransform transform_;
};

}  // namespace archive
