// The zip64 extra field over crafted extra fields: which values it widens, in which order, and
// what it refuses.
#include "archive/zip64_extra_field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using archive::kZip64Marker;
using archive::ZipEntryExtent;

// 2^32 is the first size a 32-bit field cannot hold.
constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

// Writes the low `bytes` bytes of value, least significant first. For example, Le(0x0102, 2) gives
// the bytes 0x02, 0x01.
std::string Le(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// One block of an extra field: header ID, data size (as given, which may lie), data.
std::string Block(std::uint16_t id, const std::string& data, int claimedSize = -1) {
  // A negative claimedSize stores the data's real length. Any other value is stored as given, and
  // Le keeps only its low 16 bits.
  return Le(id, 2) + Le(claimedSize < 0 ? data.size() : static_cast<std::size_t>(claimedSize), 2) +
         data;
}

// The values go in the order given, 8 bytes each, under header ID 0x0001.
std::string Zip64(std::initializer_list<std::uint64_t> values) {
  std::string data;
  for (std::uint64_t value : values) data += Le(value, 8);
  return Block(0x0001, data);
}

// Info-ZIP's usual neighbours: the extended timestamp and the Unix owner.
const std::string kTimestamp = Block(0x5455, std::string("\x03\x71\xba\x1d\x6b", 5));
// Only these blocks' IDs and lengths matter to the tests: the reader must step over them to reach
// a zip64 block that follows.
const std::string kUnixOwner = Block(0x7875, std::string("\x01\x04\0\0\0\0\x04\0\0\0\0", 11));

struct ExtraCase {
  const char* what;
  // Filled with kZip64Marker (M below) where the field is marked as held in the zip64 block.
  ZipEntryExtent given;  // uncompressed size, compressed size, local header offset
  std::string extra;
  bool applies;
  ZipEntryExtent expected;  // `given` again where nothing may change
};

// Lets gtest name a failing parameter by its `what` text instead of dumping the struct's bytes.
void PrintTo(const ExtraCase& c, std::ostream* os) { *os << c.what; }

class Zip64ExtraFieldTest : public testing::TestWithParam<ExtraCase> {};

TEST_P(Zip64ExtraFieldTest, WidensTheMarkedValues) {
  const ExtraCase& c = GetParam();
  const std::vector<std::uint8_t> extra(c.extra.begin(), c.extra.end());
  ZipEntryExtent extent = c.given;
  // Both the result and the extent afterwards are checked. Refused cases expect `given`, which
  // shows nothing is half-applied.
  EXPECT_EQ(archive::ApplyZip64ExtraField(extra, extent), c.applies) << c.what;
  EXPECT_EQ(extent.uncompressedSize, c.expected.uncompressedSize) << c.what;
  EXPECT_EQ(extent.compressedSize, c.expected.compressedSize) << c.what;
  EXPECT_EQ(extent.localHeaderOffset, c.expected.localHeaderOffset) << c.what;
}

// The marker value, 0xFFFFFFFF by the case that names it. Only fields holding it are widened.
constexpr std::uint64_t M = kZip64Marker;

// Values are taken in the fixed order uncompressed, compressed, offset, but only for marked
// fields. For example, {M, 17, M} with {4 GiB + 1, 24 GiB} gives the first value to the
// uncompressed size and the second to the offset. Extra values are ignored, only the first zip64
// block counts, and 2^63 - 1 is the largest value accepted.
INSTANTIATE_TEST_SUITE_P(
    Widened, Zip64ExtraFieldTest,
    testing::Values(
        ExtraCase{"all three, in order",
                  {M, M, M},
                  Zip64({k4GiB + 5, k4GiB + 3, k4GiB}),
                  true,
                  {k4GiB + 5, k4GiB + 3, k4GiB}},
        ExtraCase{"uncompressed only (deflated to less than 4 GiB)",
                  {M, 4169144, 0},
                  kTimestamp + kUnixOwner + Zip64({4295967300}),
                  true,
                  {4295967300, 4169144, 0}},
        ExtraCase{"compressed only takes the first value",
                  {100, M, 0},
                  Zip64({k4GiB}),
                  true,
                  {100, k4GiB, 0}},
        ExtraCase{"offset only takes the first value",
                  {5, 17, M},
                  Zip64({5 * k4GiB}),
                  true,
                  {5, 17, 5 * k4GiB}},
        ExtraCase{"sizes skip to the offset",
                  {M, 17, M},
                  Zip64({k4GiB + 1, 6 * k4GiB}),
                  true,
                  {k4GiB + 1, 17, 6 * k4GiB}},
        ExtraCase{"more values than marks", {M, 3, 4}, Zip64({k4GiB, 99, 98}), true, {k4GiB, 3, 4}},
        ExtraCase{
            "a value of exactly 0xFFFFFFFF", {M, M, 0}, Zip64({M, M + 12}), true, {M, M + 12, 0}},
        ExtraCase{"small values in the zip64 form", {M, M, 0}, Zip64({6, 18}), true, {6, 18, 0}},
        ExtraCase{"the first of two zip64 blocks",
                  {M, 1, 2},
                  Zip64({k4GiB}) + Zip64({7}),
                  true,
                  {k4GiB, 1, 2}},
        ExtraCase{"the last value below 2^63",
                  {M, 1, 2},
                  Zip64({(std::uint64_t{1} << 63) - 1}),
                  true,
                  {(std::uint64_t{1} << 63) - 1, 1, 2}}));

// With nothing marked, the result is true and the extent is unchanged, even when the field has
// unused zip64 values or a block whose length overruns the field.
INSTANTIATE_TEST_SUITE_P(
    NothingMarked, Zip64ExtraFieldTest,
    testing::Values(ExtraCase{"no extra field", {1, 2, 3}, "", true, {1, 2, 3}},
                    ExtraCase{"just below the marker",
                              {M - 1, M - 1, M - 1},
                              Zip64({k4GiB, k4GiB, k4GiB}),
                              true,
                              {M - 1, M - 1, M - 1}},
                    ExtraCase{"a damaged extra field is not read",
                              {1, 2, 3},
                              Block(0x5455, "", 400),
                              true,
                              {1, 2, 3}}));

// A mark without a usable value is refused: a missing or empty block, fewer values than marks, a
// short value, a lying length, a cut header, or a value of 2^63 or more. In the 2^63 case, the
// valid first value is not applied either.
INSTANTIATE_TEST_SUITE_P(
    Refused, Zip64ExtraFieldTest,
    testing::Values(
        ExtraCase{"no extra field", {M, 2, 3}, "", false, {M, 2, 3}},
        ExtraCase{"no zip64 block", {M, 2, 3}, kTimestamp + kUnixOwner, false, {M, 2, 3}},
        ExtraCase{"an empty zip64 block", {2, M, 3}, Block(0x0001, ""), false, {2, M, 3}},
        ExtraCase{"one value for two marks", {M, M, 3}, Zip64({k4GiB}), false, {M, M, 3}},
        ExtraCase{"a value cut short", {M, 2, 3}, Block(0x0001, Le(k4GiB, 7)), false, {M, 2, 3}},
        ExtraCase{"a block longer than the field",
                  {M, 2, 3},
                  Block(0x0001, Le(k4GiB, 8), 16),
                  false,
                  {M, 2, 3}},
        ExtraCase{"a neighbour claiming the rest",
                  {M, 2, 3},
                  Block(0x5455, "abc", 0xFFFF) + Zip64({k4GiB}),
                  false,
                  {M, 2, 3}},
        ExtraCase{"a header cut short",
                  {M, 2, 3},
                  kTimestamp + std::string("\x01\0", 2),
                  false,
                  {M, 2, 3}},
        ExtraCase{"2^63", {M, M, 3}, Zip64({k4GiB, std::uint64_t{1} << 63}), false, {M, M, 3}},
        ExtraCase{"2^64 - 1", {2, 3, M}, Zip64({~std::uint64_t{0}}), false, {2, 3, M}}));

}  // namespace
