// MD5 and SHA-256 against the published test vectors, fed whole and in pieces; SHA-256 on both of
// its block transforms.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive/digest_test_util.h"
#include "archive/md5.h"
#include "archive/sha256.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace {

using archive::CMD5;
using archive::SHA256;
using archive::Sha256Engine;
using digest_testing::DigestInPieces;
using digest_testing::DigestWhole;
using digest_testing::Hex;
using testing_support::MixedBytes;

// Feeds the whole input to a fresh MD5 in one piece.
std::string Md5Whole(const std::string& data) {
  CMD5 md5;
  return DigestWhole(md5, data);
}

std::string Repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// An input and its expected digest as lowercase hex.
struct Vector {
  std::string input;
  const char* digest;
};

TEST(Md5Test, ReproducesTheRfc1321Vectors) {
  const std::vector<Vector> vectors = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {Repeated("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Vector& vector : vectors) {
    EXPECT_EQ(Md5Whole(vector.input), vector.digest) << '"' << vector.input << '"';
  }
}

// No Init call here, so the constructor itself must set up the standard initial state.
TEST(Md5Test, StartsFromTheStandardStateWithoutInit) {
  CMD5 md5;
  md5.Update("abc", 3);
  md5.Final();
  EXPECT_EQ(Hex(md5.digest(), CMD5::kDigestSize), "900150983cd24fb0d6963f7d28e17f72");
}

// Before Final the digest reads as 16 zero bytes, shown as 32 hex zeros.
TEST(Md5Test, DigestIsZeroBeforeFinal) {
  CMD5 md5;
  md5.Update("abc", 3);
  EXPECT_EQ(Hex(md5.digest(), CMD5::kDigestSize), std::string(32, '0'));
}

// The sizes around the padding boundaries (55 still fits the length, 56 does not), one block, and
// a large odd size.
const std::vector<std::size_t> kSizes = {0, 1, 55, 56, 63, 64, 65, 127, 128, 1024 * 1024 + 3};

// The fixed seed makes the random piece sizes, each from 1 to 300, repeat on every run.
TEST(Md5Test, PiecesOfAnySizeGiveTheWholeDigest) {
  std::mt19937 random(7);
  for (std::size_t size : kSizes) {
    const std::string data = MixedBytes(size, static_cast<unsigned>(size));
    const std::string whole = Md5Whole(data);
    CMD5 md5;
    EXPECT_EQ(DigestInPieces(md5, data, {1}), whole) << size;
    // 63 then 1 completes a block, 64 is exactly one block, and 65 spans a block edge, so updates
    // start on, before and after block boundaries.
    EXPECT_EQ(DigestInPieces(md5, data, {63, 1, 64, 65, 3}), whole) << size;
    std::vector<std::size_t> randomPieces;
    for (int i = 0; i < 50; ++i) randomPieces.push_back(random() % 300 + 1);
    EXPECT_EQ(DigestInPieces(md5, data, randomPieces), whole) << size;
  }
}

TEST(Md5Test, WholeBlocksGiveTheSameDigestFromAlignedAndUnalignedMemory) {
  const std::string data = MixedBytes(64 * 100, 3);
  const std::string expected = Md5Whole(data);
  // 4-byte aligned storage, then the same bytes one byte further on.
  std::vector<std::uint32_t> storage(data.size() / 4 + 2);
  auto* aligned = reinterpret_cast<char*>(storage.data());
  // Offsets 0 and 4 keep the data aligned, while 1 to 3 do not.
  for (std::size_t offset : {0, 1, 2, 3, 4}) {
    std::copy(data.begin(), data.end(), aligned + offset);
    CMD5 md5;
    // Whole blocks only, so that every call starts on an empty partial block.
    for (std::size_t done = 0; done < data.size(); done += 64 * 10) {
      md5.Update(aligned + offset + done, 64 * 10);
    }
    md5.Final();
    EXPECT_EQ(Hex(md5.digest(), CMD5::kDigestSize), expected) << "offset " << offset;
  }
}

// Once Final has run, further Update and Final calls leave the digest unchanged; Init then resets
// to the empty-input state.
TEST(Md5Test, UpdateAfterFinalAndASecondFinalChangeNothing) {
  CMD5 md5;
  md5.Update("abc", 3);
  md5.Final();
  md5.Update("more", 4);
  md5.Final();
  EXPECT_EQ(Hex(md5.digest(), CMD5::kDigestSize), "900150983cd24fb0d6963f7d28e17f72");
  md5.Init();
  md5.Final();
  EXPECT_EQ(Hex(md5.digest(), CMD5::kDigestSize), "d41d8cd98f00b204e9800998ecf8427e");
}

// SHA-256 runs on both transforms: the portable code everywhere, the SHA extensions where the
// CPU has them (/proc/cpuinfo lists them as "sha_ni").
class Sha256Test : public testing::TestWithParam<Sha256Engine> {
 protected:
  // Without SHA extensions, kFastest would only repeat the portable run, so that instance is
  // skipped.
  void SetUp() override {
    if (GetParam() == Sha256Engine::kFastest &&
        !SHA256(Sha256Engine::kFastest).UsesShaExtensions()) {
      GTEST_SKIP() << "this CPU has no SHA extensions; the portable code is tested";
    }
  }
  // Hashes the input in one piece with the engine under test.
  std::string Whole(const std::string& data) {
    SHA256 sha256(GetParam());
    return DigestWhole(sha256, data);
  }
};

TEST_P(Sha256Test, ReproducesTheFips180Vectors) {
  const std::vector<Vector> vectors = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector& vector : vectors) {
    // Only 20 characters are printed, because one input is a million 'a's.
    EXPECT_EQ(Whole(vector.input), vector.digest) << '"' << vector.input.substr(0, 20) << '"';
  }
}

TEST_P(Sha256Test, PiecesOfAnySizeGiveTheWholeDigest) {
  std::mt19937 random(11);
  for (std::size_t size : kSizes) {
    const std::string data = MixedBytes(size, static_cast<unsigned>(size));
    const std::string whole = Whole(data);
    SHA256 sha256(GetParam());
    // The same three piece patterns as the MD5 test: single bytes, sizes around the block edges,
    // and random sizes.
    EXPECT_EQ(DigestInPieces(sha256, data, {1}), whole) << size;
    EXPECT_EQ(DigestInPieces(sha256, data, {63, 1, 64, 65, 3}), whole) << size;
    std::vector<std::size_t> randomPieces;
    for (int i = 0; i < 50; ++i) randomPieces.push_back(random() % 300 + 1);
    EXPECT_EQ(DigestInPieces(sha256, data, randomPieces), whole) << size;
  }
}

TEST_P(Sha256Test, AgreesWithThePortableTransformOnUnalignedData) {
  // 64 * 1000 + 17 bytes, so dropping 1, 3 or 8 bytes leaves 64016, 64014 or 64009, each ending in
  // a partial block.
  const std::string data = MixedBytes(64 * 1000 + 17, 5);
  SHA256 portable(Sha256Engine::kPortable);
  for (std::size_t offset : {1, 3, 8}) {
    const std::string shifted = data.substr(offset);
    // The engine under test must match the portable engine on the same shifted input.
    EXPECT_EQ(Whole(shifted), DigestWhole(portable, shifted)) << offset;
  }
}

TEST_P(Sha256Test, UpdateAfterFinalAndASecondFinalChangeNothing) {
  // Same rule as for MD5: after Final, further Update and Final calls change nothing.
  SHA256 sha256(GetParam());
  sha256.Update("abc", 3);
  sha256.Final();
  sha256.Update("more", 4);
  sha256.Final();
  EXPECT_EQ(Hex(sha256.digest(), SHA256::kDigestSize),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  sha256.Init();
  sha256.Final();
  EXPECT_EQ(Hex(sha256.digest(), SHA256::kDigestSize),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

INSTANTIATE_TEST_SUITE_P(BothTransforms, Sha256Test,
                         testing::Values(Sha256Engine::kPortable, Sha256Engine::kFastest),
                         [](const testing::TestParamInfo<Sha256Engine>& info) {
                           // Names the two instances so that test output shows which transform
                           // ran.
                           return info.param == Sha256Engine::kPortable ? "Portable"
                                                                        : "ShaExtensions";
                         });

TEST(Sha256EngineTest, UsesTheShaExtensionsExactlyWhenTheCpuListsThem) {
  // Asking for the portable engine never uses the extensions, whatever the CPU has.
  EXPECT_FALSE(SHA256(Sha256Engine::kPortable).UsesShaExtensions());
  // Linux names the CPU's features in /proc/cpuinfo (wine shows the same file through its Z:
  // drive); elsewhere there is nothing independent to compare with.
  const std::string cpuInfo = testing_support::ReadFileBytes("/proc/cpuinfo");
  // A /proc/cpuinfo without a "flags" line gives nothing to compare with, so the test is skipped.
  if (cpuInfo.find("flags") == std::string::npos) GTEST_SKIP() << "no /proc/cpuinfo";
  // The leading space requires the feature name to start a token in the flags list.
  const bool listed = cpuInfo.find(" sha_ni") != std::string::npos;
  // The default engine must use the extensions exactly when the CPU lists them.
  EXPECT_EQ(SHA256().UsesShaExtensions(), listed);
}

}  // namespace
