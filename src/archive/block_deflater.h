// Deflates one block of a member's data into a piece of the member's raw deflate stream, so that
// blocks can be compressed apart (on different threads) and their pieces joined in order: each
// block is primed with the 32 KiB of data before it, and every piece but the last ends on a byte
// boundary with an empty stored block (a sync flush), the last one with the final block.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

namespace archive {

// The settings of the submission archive's members: level 3, raw stream, memory level 8,
// default strategy.
inline constexpr int kPackDeflateLevel = 3;
inline constexpr int kPackWindowBits = -MAX_WBITS;
inline constexpr int kPackMemLevel = 8;
inline constexpr int kPackStrategy = Z_DEFAULT_STRATEGY;

// The largest dictionary deflate uses: its window.
inline constexpr std::size_t kDeflateWindowSize = 32768;

class BlockDeflater {
 public:
  BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;
  ~BlockDeflater();

  // Replaces `output` with the piece for `input`. `dictionary` is the data just before the block
  // (at most the last 32 KiB are used; empty for a member's first block). Returns false when
  // zlib fails (out of memory).
  bool Deflate(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> input,
               bool last, std::vector<std::uint8_t>& output);

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace archive
