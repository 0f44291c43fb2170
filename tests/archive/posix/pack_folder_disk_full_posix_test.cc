// Packing onto a full disk (a file size limit makes every write past it fail): the pack fails
// with 9 wherever the writes stop (archive header, a member's local header or data, the central
// directory), no new archive is left half-written, and under the leak checker no member the zip
// library began is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/pack_folder.h"
#include "support/posix/file_size_limit.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace {

using testing_support::MixedBytes;
using testing_support::ScopedFileSizeLimit;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

const int kStore = 1;  // stands for the open store: PackFolder only tests it for null

// Many small members, so that members are still to be opened wherever the writes stop, and one
// that spans several deflate blocks and write buffers.
void FillFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder);
  for (int i = 0; i < 12; ++i) {
    WriteFileBytes(folder / ("part" + std::to_string(i) + ".bin"), MixedBytes(3000 + 997 * i, i));
  }
  WriteFileBytes(folder / "large.bin", MixedBytes(400 * 1024, 99));
}

struct DiskFullCase {
  const char* name;
  bool existingArchive;  // the pack adds to an archive packed before (from another folder)
  // Bytes the archive may grow by before writes fail; below 0: the whole archive's size less
  // that many.
  long long spare;
};

class PackFolderDiskFullTest : public testing::TestWithParam<DiskFullCase> {};

TEST_P(PackFolderDiskFullTest, FailsWithoutLosingAMember) {
  const DiskFullCase& c = GetParam();
  TempDir dir;
  const std::string folder = dir.Child("stage");
  const std::string archive = folder + ".zip";
  FillFolder(Utf8Path(folder));

  // The whole archive's size, from an unlimited pack elsewhere: each case must stop short of it.
  const std::string measureFolder = dir.Child("measure");
  FillFolder(Utf8Path(measureFolder));
  ASSERT_EQ(archive::PackFolder(measureFolder, &kStore), archive::kPackSucceeded);
  const auto fullSize =
      static_cast<long long>(std::filesystem::file_size(Utf8Path(measureFolder + ".zip")));
  const long long spare = c.spare < 0 ? fullSize + c.spare : c.spare;
  ASSERT_GE(spare, 0);
  ASSERT_LT(spare, fullSize);

  long long start = 0;
  if (c.existingArchive) {
    const std::string earlier = dir.Child("earlier");
    std::filesystem::create_directory(Utf8Path(earlier));
    WriteFileBytes(Utf8Path(earlier) / "first.txt", "packed before");
    ASSERT_EQ(archive::PackFolder(earlier, &kStore), archive::kPackSucceeded);
    std::filesystem::rename(Utf8Path(earlier + ".zip"), Utf8Path(archive));
    start = static_cast<long long>(std::filesystem::file_size(Utf8Path(archive)));
  }

  int result = -1;
  {
    ScopedFileSizeLimit limit(static_cast<rlim_t>(start + spare));
    ASSERT_TRUE(limit.ok());
    result = archive::PackFolder(folder, &kStore);
  }
  EXPECT_EQ(result, archive::kPackFailed);
  // A new archive that could not be written whole is no archive: it is not left behind for a
  // later run to take as finished. One that was added to stays (its old end is overwritten).
  EXPECT_EQ(std::filesystem::exists(Utf8Path(archive)), c.existingArchive);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackFolderDiskFullTest,
    testing::Values(DiskFullCase{"NothingFitsInANewArchive", false, 0},
                    DiskFullCase{"APartOfTheFirstLocalHeader", false, 20},
                    DiskFullCase{"TheFirstMembers", false, 20000},
                    DiskFullCase{"PastTheFirstBuffer", false, 70000},
                    DiskFullCase{"InsideTheLargeMemberOrAfterIt", false, 300000},
                    DiskFullCase{"AllButTheCentralDirectory", false, -200},
                    DiskFullCase{"NothingAddedToAnArchive", true, 0},
                    DiskFullCase{"SomeMembersAddedToAnArchive", true, 30000}),
    [](const testing::TestParamInfo<DiskFullCase>& info) { return std::string(info.param.name); });

}  // namespace
