/*
 * Checks how SqlValue holds SQL column values of each kind and reads them back. A default value is
 * Null, and its tested accessors read as zero or empty. Integer accessors read only Integer
 * values, with Int32 taking the low 32 bits, and UTF-8 text reads back both as bytes and as a wide
 * string. Copies keep only the member of the selected kind, while a real read from a column also
 * carries its truncated, saturating integer. ScopedAllocationFailure fails one allocation of a
 * chosen size, showing that a blob which cannot get its memory becomes an empty Blob.
 */
#include "quarantine/backup/sql_value.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "allocation_failure.h"

namespace {

using quarantine::SqlValue;
using Kind = quarantine::SqlValue::Kind;

TEST(SqlValueTest, DefaultIsNullAndEmpty) {
  const SqlValue value;
  EXPECT_EQ(value.kind(), Kind::Null);
  EXPECT_EQ(value.Int32(), 0);
  EXPECT_EQ(value.Int64(), 0);
  EXPECT_TRUE(value.Wide().empty());
  EXPECT_EQ(value.BlobSize(), 0u);
}

TEST(SqlValueTest, IntegerAccessorsTakeTheLow32Bits) {
  // (1 << 32) + 5 is 4294967301. Int32 keeps the low 32 bits, which is 5, and 0xFFFFFFFF reads as
  // -1.
  const SqlValue value = SqlValue::FromInteger((std::int64_t{1} << 32) + 5);
  EXPECT_EQ(value.kind(), Kind::Integer);
  EXPECT_EQ(value.Int32(), 5);
  EXPECT_EQ(value.Int64(), (std::int64_t{1} << 32) + 5);
  EXPECT_EQ(value.real(), 4294967301.0);
  EXPECT_EQ(SqlValue::FromInteger(0xFFFFFFFFll).Int32(), -1);
  // Other kinds read as 0.
  EXPECT_EQ(SqlValue::FromText("12").Int32(), 0);
  EXPECT_EQ(SqlValue::FromReal(3.5).Int64(), 0);
}

TEST(SqlValueTest, Utf8TextIsConvertedOnFirstWideAccess) {
  const SqlValue value = SqlValue::FromUtf8Text("caf\xC3\xA9");
  EXPECT_EQ(value.kind(), Kind::Utf8Text);
  EXPECT_EQ(value.Wide(), u"caf\u00e9");
  EXPECT_EQ(value.Text(), "caf\xC3\xA9");
  EXPECT_TRUE(SqlValue::FromInteger(1).Wide().empty());
  EXPECT_TRUE(SqlValue(nullptr, 0).Wide().empty());
}

TEST(SqlValueTest, CopiesCarryOnlyTheSelectedMember) {
  const unsigned char bytes[] = {9, 8, 7};
  const SqlValue blob(bytes, 3);
  SqlValue copy = blob;
  EXPECT_EQ(copy.kind(), Kind::Blob);
  EXPECT_EQ(copy.BlobData(), (std::vector<std::uint8_t>{9, 8, 7}));

  // A Real read from a row carries its truncated integer, but a copy only the
  // real.
  const SqlValue real = SqlValue::FromColumnReal(2.75);
  EXPECT_EQ(real.integer(), 2);
  const SqlValue realCopy = real;
  EXPECT_EQ(realCopy.real(), 2.75);
  EXPECT_EQ(realCopy.integer(), 0);

  const SqlValue integer = SqlValue::FromInteger(7);
  SqlValue integerCopy;
  integerCopy = integer;
  EXPECT_EQ(integerCopy.Int64(), 7);
  EXPECT_EQ(integerCopy.real(), 0.0);

  const SqlValue wide(std::u16string(u"abc"));
  EXPECT_EQ(SqlValue(wide).Wide(), u"abc");
}

TEST(SqlValueTest, ColumnRealsTruncateTowardZeroAndSaturate) {
  // -2.75 truncates toward zero to -2, and reals beyond the int64 range clamp to its limits.
  EXPECT_EQ(SqlValue::FromColumnReal(-2.75).integer(), -2);
  EXPECT_EQ(SqlValue::FromColumnReal(1e300).integer(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(SqlValue::FromColumnReal(-1e300).integer(), std::numeric_limits<std::int64_t>::min());
}

TEST(SqlValueTest, BlobsWithoutMemoryBecomeEmptyBlobs) {
  // An odd size that nothing else in the test allocates.
  constexpr std::size_t kSize = 7777;
  const std::vector<std::uint8_t> bytes(kSize, 0x5a);
  {
    // Arms one failure for an allocation of kSize bytes. A pending count of 0 afterwards shows
    // that the constructor's allocation took it.
    store_testing::ScopedAllocationFailure fail(kSize, 1);
    const SqlValue made(bytes.data(), kSize);
    EXPECT_EQ(store_testing::PendingAllocationFailures(), 0);
    EXPECT_EQ(made.kind(), Kind::Blob);
    EXPECT_EQ(made.BlobSize(), 0u);
  }
  const SqlValue blob(bytes.data(), kSize);
  ASSERT_EQ(blob.BlobSize(), kSize);
  // The same kind of armed failure now hits the copy, which also ends up as an empty Blob.
  store_testing::ScopedAllocationFailure fail(kSize, 1);
  const SqlValue copy = blob;
  EXPECT_EQ(store_testing::PendingAllocationFailures(), 0);
  EXPECT_EQ(copy.kind(), Kind::Blob);
  EXPECT_EQ(copy.BlobSize(), 0u);
}

}  // namespace
