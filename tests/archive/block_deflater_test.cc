// Blocks deflated apart join into one raw deflate stream that inflates to the data.
#include "archive/block_deflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "support/test_bytes.h"

namespace {

using testing_support::MixedBytes;

// Inflates a raw deflate stream in one call: negative window bits mean no zlib header or trailer.
// status receives inflate's result, so callers can require Z_STREAM_END, which inflate gives only
// after a final block has been read.
std::string Inflate(const std::vector<std::uint8_t>& stream, int& status) {
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  // 1 << 22 is 4194304 bytes, well above the largest test input of 2000000 bytes.
  std::string out(1 << 22, '\0');
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  status = inflate(&z, Z_FINISH);
  // total_out trims the buffer to the bytes actually produced.
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Splits `data` into blocks of `block` bytes and joins their pieces.
std::vector<std::uint8_t> DeflateInBlocks(const std::string& data, std::size_t block) {
  // A single deflater handles every block, so the test also covers reusing it across calls.
  archive::BlockDeflater deflater;
  std::vector<std::uint8_t> joined;
  std::vector<std::uint8_t> piece;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t start = 0;
  // do-while ensures that empty data still makes one call with last set, producing the final block
  // that the Empty case needs.
  do {
    // For example, 131073 bytes in 131072-byte blocks give sizes 131072, then 1.
    const std::size_t size = std::min(block, data.size() - start);
    const bool last = start + size == data.size();
    // The dictionary is up to 32768 bytes before start, the furthest deflate can refer back; start
    // 131072 gives 98304, while start 10000 gives 0 and a 10000-byte dictionary.
    const std::size_t dictionaryStart = start > 32768 ? start - 32768 : 0;
    EXPECT_TRUE(deflater.Deflate({bytes + dictionaryStart, start - dictionaryStart},
                                 {bytes + start, size}, last, piece));
    if (!last) {
      // A sync flush: the piece ends on a byte boundary with an empty stored block.
      EXPECT_GE(piece.size(), 4u);
      // 00 00 FF FF is the length and inverted length of an empty stored block, which ends each
      // non-final piece on a byte boundary.
      EXPECT_EQ(std::vector<std::uint8_t>(piece.end() - 4, piece.end()),
                (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
    }
    // Pieces are joined with nothing between them; only the last one carries a final block.
    joined.insert(joined.end(), piece.begin(), piece.end());
    start += size;
  } while (start < data.size());
  return joined;
}

// name labels the test instance; size is the data length and block the split size.
struct SplitCase {
  const char* name;
  std::size_t size;
  std::size_t block;
};

class BlockDeflaterTest : public testing::TestWithParam<SplitCase> {};

TEST_P(BlockDeflaterTest, PiecesJoinIntoOneStream) {
  const SplitCase& c = GetParam();
  // Repetitive text so that matches reach back across block edges through the dictionary.
  std::string data;
  while (data.size() < c.size) data += "quarantine item " + std::to_string(data.size() % 977) + " ";
  data.resize(c.size);
  // Replaces the first min(size, 1000) bytes with MixedBytes output, so even the 1-byte case gets
  // its content from there.
  data.replace(0, std::min<std::size_t>(c.size, 1000),
               MixedBytes(std::min<std::size_t>(c.size, 1000)));
  int status = 0;
  EXPECT_EQ(Inflate(DeflateInBlocks(data, c.block), status), data);
  EXPECT_EQ(status, Z_STREAM_END);
}

// ManyBlocks gives 7 full blocks plus 82496 bytes; with 10000-byte blocks the 32768-byte
// dictionary reaches back across several earlier blocks.
INSTANTIATE_TEST_SUITE_P(Cases, BlockDeflaterTest,
                         testing::Values(SplitCase{"Empty", 0, 131072},
                                         SplitCase{"OneByte", 1, 131072},
                                         SplitCase{"ExactlyOneBlock", 131072, 131072},
                                         SplitCase{"OneBlockAndOneByte", 131073, 131072},
                                         SplitCase{"ManyBlocks", 1000000, 131072},
                                         SplitCase{"BlocksSmallerThanTheWindow", 100000, 10000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockDeflaterSizeTest, TheDictionaryKeepsTheSizeNearOneStream) {
  std::string data;
  // i * 7919 % 10007 varies the numbers so the text repeats in phrasing but not exactly.
  for (unsigned i = 0; data.size() < 2000000; ++i) {
    data += "entry " + std::to_string(i * 7919 % 10007) + " of the store; ";
  }
  const std::vector<std::uint8_t> blocks = DeflateInBlocks(data, 131072);
  // One stream with the same settings.
  z_stream z{};
  // The single stream uses the same level, window, memory level and strategy constants that the
  // block deflater exports.
  ASSERT_EQ(deflateInit2(&z, archive::kPackDeflateLevel, Z_DEFLATED, archive::kPackWindowBits,
                         archive::kPackMemLevel, archive::kPackStrategy),
            Z_OK);
  // deflateBound gives enough room for one Z_FINISH call to reach Z_STREAM_END.
  std::vector<std::uint8_t> single(deflateBound(&z, data.size()));
  z.next_in = reinterpret_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = single.data();
  z.avail_out = static_cast<uInt>(single.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  const double singleSize = static_cast<double>(z.total_out);
  deflateEnd(&z);
  // The joined blocks may be at most 1% larger; a single stream of 100000 bytes would allow
  // 101000.
  EXPECT_LE(static_cast<double>(blocks.size()), singleSize * 1.01);
}

}  // namespace
