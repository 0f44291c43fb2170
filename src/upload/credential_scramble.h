// The server credentials are carried scrambled: position exchanges, a chained XOR between
// neighbouring bytes, and a rotation with a position-dependent XOR per byte. The scrambling is
// done at configure time by cmake/ScrambleCredentials.cmake, which must stay the exact inverse
// of UnscrambleCredential.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace upload {

// Restores `scrambled` into `restored`, which is one byte longer and ends with a zero byte.
void UnscrambleCredential(std::span<const std::uint8_t> scrambled,
                          std::span<std::uint8_t> restored);

// Overwrites memory in a way the compiler cannot drop as a dead store.
void WipeBytes(void* data, std::size_t size);

// A restored credential: a heap buffer of the scrambled size plus a final zero byte, wiped and
// freed when the object goes away.
class RestoredCredential {
 public:
  explicit RestoredCredential(std::span<const std::uint8_t> scrambled);
  RestoredCredential(const RestoredCredential&) = delete;
  RestoredCredential& operator=(const RestoredCredential&) = delete;
  ~RestoredCredential();

  // The text up to the first zero byte.
  const char* Text() const { return reinterpret_cast<const char*>(bytes_.get()); }

 private:
  std::size_t size_;  // including the final zero byte
  std::unique_ptr<std::uint8_t[]> bytes_;
};

// A std::string holding a secret, wiped before its memory is given back.
class WipedString {
 public:
  explicit WipedString(const char* text) : text_(text) {}
  WipedString(const WipedString&) = delete;
  WipedString& operator=(const WipedString&) = delete;
  ~WipedString() { WipeBytes(text_.data(), text_.size()); }

  const std::string& Get() const { return text_; }

 private:
  std::string text_;
};

}  // namespace upload
