#include "archive/block_deflater.h"

#include <algorithm>

namespace archive {
namespace {

// Room beyond deflateBound for the empty stored block of a sync flush and a partial byte.
constexpr std::size_t kFlushMargin = 16;

}  // namespace

BlockDeflater::BlockDeflater() {
  ready_ = deflateInit2(&stream_, kPackDeflateLevel, Z_DEFLATED, kPackWindowBits, kPackMemLevel,
                        kPackStrategy) == Z_OK;
}

BlockDeflater::~BlockDeflater() {
  if (ready_) deflateEnd(&stream_);
}

bool BlockDeflater::Deflate(std::span<const std::uint8_t> dictionary,
                            std::span<const std::uint8_t> input, bool last,
                            std::vector<std::uint8_t>& output) {
  output.clear();
  if (!ready_ || deflateReset(&stream_) != Z_OK) return false;
  if (!dictionary.empty()) {
    const std::size_t used = std::min(dictionary.size(), kDeflateWindowSize);
    if (deflateSetDictionary(&stream_, dictionary.data() + dictionary.size() - used,
                             static_cast<uInt>(used)) != Z_OK) {
      return false;
    }
  }
  // Blocks are far below 4 GiB, so one call takes the whole input.
  stream_.next_in = const_cast<Bytef*>(input.data());
  stream_.avail_in = static_cast<uInt>(input.size());
  std::size_t room = deflateBound(&stream_, static_cast<uLong>(input.size())) + kFlushMargin;
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    const std::size_t used = output.size();
    output.resize(used + room);
    stream_.next_out = output.data() + used;
    stream_.avail_out = static_cast<uInt>(room);
    const int status = deflate(&stream_, flush);
    output.resize(used + room - stream_.avail_out);
    if (status == Z_STREAM_ERROR) return false;
    if (last ? status == Z_STREAM_END : stream_.avail_out != 0) return true;
    if (status == Z_BUF_ERROR && stream_.avail_out != 0) return false;  // no progress possible
    room = kDeflateWindowSize;  // the bound was too tight: go on in a further stretch
  }
}

}  // namespace archive
