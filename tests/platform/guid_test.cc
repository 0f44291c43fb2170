#include "platform/guid.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(CreateGuidTest, RandomVersionFourGuids) {
  std::set<std::array<std::uint8_t, 16>> seen;
  for (int i = 0; i < 64; ++i) {
    platform::Guid guid;
    ASSERT_EQ(platform::CreateGuid(guid), platform::kErrorSuccess);
    // Data3's high nibble (its second byte in memory) is the version; Data4's first byte the
    // variant (10xx).
    EXPECT_EQ(guid.bytes[7] >> 4, 4);
    EXPECT_EQ(guid.bytes[8] & 0xC0, 0x80);
    seen.insert(guid.bytes);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
