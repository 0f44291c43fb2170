// MD5 (RFC 1321), the digest that the metadata lists beside SHA-256 for every restored file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

class CMD5 {
 public:
  static constexpr std::size_t kDigestSize = 16;

  CMD5() { Init(); }
  virtual ~CMD5() = default;

  // The standard initial state; everything absorbed so far is forgotten.
  void Init();
  // Absorbs `length` bytes; nothing happens when `length` is 0 or after Final.
  void Update(const void* data, std::uint32_t length);
  // Pads, completes the digest and wipes the partial block; a second call does nothing.
  void Final();

  // The 16 digest bytes, valid after Final.
  const std::uint8_t* digest() const { return digest_; }

 private:
  std::uint32_t state_[4];
  std::uint32_t bitCountLow_;
  std::uint32_t bitCountHigh_;
  std::uint8_t block_[64];
  std::uint8_t digest_[kDigestSize];
  bool finalized_;
};

}  // namespace archive
