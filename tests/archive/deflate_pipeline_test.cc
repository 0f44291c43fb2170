// Blocks come back in the order they went in, deflated, and no more than the bound are in flight.
#include "archive/deflate_pipeline.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "support/test_bytes.h"

namespace {

TEST(DeflatePipelineTest, BlocksComeBackInOrderAndInflateToTheirInput) {
  // IsFullAtItsBound shows that a pipeline built with (1, 2) is full after two submissions.
  archive::DeflatePipeline pipeline(3, 4);
  std::vector<std::string> inputs;
  std::size_t taken = 0;
  // Checks that the next finished block matches the next input in submission order: done and ok
  // set, input intact, CRC equal to zlib's crc32, and output a raw deflate stream that inflates to
  // exactly the input. The block is then handed back through Recycle.
  auto check = [&](std::unique_ptr<archive::DeflateBlock> block) {
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->done);
    ASSERT_TRUE(block->ok);
    const std::string& expected = inputs[taken++];
    EXPECT_EQ(std::string(block->input.begin(), block->input.end()), expected);
    EXPECT_EQ(block->crc, crc32(0L, reinterpret_cast<const Bytef*>(expected.data()),
                                static_cast<uInt>(expected.size())));
    // One spare byte lets output longer than the input show up as a mismatch.
    std::string out(expected.size() + 1, '\0');
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = block->output.data();
    z.avail_in = static_cast<uInt>(block->output.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    EXPECT_EQ(out, expected);
    pipeline.Recycle(std::move(block));
  };
  for (unsigned i = 0; i < 40; ++i) {
    // Sizes vary so that later blocks often finish before earlier ones.
    inputs.push_back(testing_support::MixedBytes(1000 + (i % 5) * 60000, i));
    auto block = pipeline.NewBlock();
    block->input.assign(inputs.back().begin(), inputs.back().end());
    block->last = true;
    while (pipeline.Full()) check(pipeline.TakeOldest(true));
    pipeline.Submit(std::move(block));
  }
  while (!pipeline.Empty()) check(pipeline.TakeOldest(true));
  EXPECT_EQ(taken, inputs.size());
  // Once the pipeline is drained, taking another block gives nullptr.
  EXPECT_EQ(pipeline.TakeOldest(true), nullptr);
}

TEST(DeflatePipelineTest, IsFullAtItsBound) {
  archive::DeflatePipeline pipeline(1, 2);
  EXPECT_FALSE(pipeline.Full());
  for (int i = 0; i < 2; ++i) {
    auto block = pipeline.NewBlock();
    block->input.assign(10, 'a');
    block->last = true;
    pipeline.Submit(std::move(block));
  }
  EXPECT_TRUE(pipeline.Full());
  // Taking and recycling one block drops it below the bound.
  pipeline.Recycle(pipeline.TakeOldest(true));
  EXPECT_FALSE(pipeline.Full());
}

}  // namespace
