// Runs against the real file system of the target being tested.
#include "platform/file.h"

#include <gtest/gtest.h>

#include "platform/locations.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

TEST(MakeDirectoryTest, CreatesOneLevelAndReportsWin32Codes) {
  TempDir dir;
  const std::string folder = dir.Child("data");
  EXPECT_EQ(platform::MakeDirectory(folder), platform::kErrorSuccess);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data"));
  EXPECT_EQ(platform::MakeDirectory(folder), platform::kErrorAlreadyExists);

  WriteFileBytes(dir.path() / "plain", "x");
  EXPECT_EQ(platform::MakeDirectory(dir.Child("plain")), platform::kErrorAlreadyExists);

  // Missing parents are not created.
  EXPECT_EQ(platform::MakeDirectory(platform::JoinHostPath(dir.Child("missing"), "child")),
            platform::kErrorPathNotFound);
  // A parent that is a file.
  EXPECT_EQ(platform::MakeDirectory(platform::JoinHostPath(dir.Child("plain"), "child")),
            platform::kErrorPathNotFound);
}

TEST(MakeDirectoryTest, AcceptsTheLongPathPrefix) {
  TempDir dir;
  const std::string folder = dir.Child("long");
  const std::string prefixed = "\\\\?\\" + folder;
  EXPECT_EQ(platform::MakeDirectory(prefixed), platform::kErrorSuccess);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "long"));
}

TEST(MakeDirectoryTest, KeepsNonAsciiNames) {
  TempDir dir;
  const std::string name = "caf\xC3\xA9-\xE6\x96\x87";
  ASSERT_EQ(platform::MakeDirectory(dir.Child(name)), platform::kErrorSuccess);
  EXPECT_TRUE(std::filesystem::is_directory(
      dir.path() / std::filesystem::path(std::u8string(name.begin(), name.end()))));
}

TEST(OpenForAppendTest, CreatesThenAppends) {
  TempDir dir;
  const std::string path = dir.Child("log.txt");
  {
    platform::File file;
    ASSERT_EQ(platform::OpenForAppend(path, file), platform::kErrorSuccess);
    EXPECT_EQ(file.WriteAll("one\r\n"), platform::kErrorSuccess);
  }
  {
    platform::File file;
    ASSERT_EQ(platform::OpenForAppend(path, file), platform::kErrorSuccess);
    EXPECT_EQ(file.WriteAll("two\r\n"), platform::kErrorSuccess);
  }
  EXPECT_EQ(ReadFileBytes(dir.path() / "log.txt"), "one\r\ntwo\r\n");
}

TEST(OpenForAppendTest, TwoOpenersShareTheFile) {
  TempDir dir;
  const std::string path = dir.Child("shared.txt");
  platform::File first;
  platform::File second;
  ASSERT_EQ(platform::OpenForAppend(path, first), platform::kErrorSuccess);
  ASSERT_EQ(platform::OpenForAppend(path, second), platform::kErrorSuccess);
  EXPECT_EQ(first.WriteAll("a"), platform::kErrorSuccess);
  EXPECT_EQ(second.WriteAll("b"), platform::kErrorSuccess);
  first.Close();
  second.Close();
  EXPECT_EQ(ReadFileBytes(dir.path() / "shared.txt"), "ab");
}

TEST(OpenForAppendTest, FailsInAMissingFolder) {
  TempDir dir;
  platform::File file;
  EXPECT_EQ(platform::OpenForAppend(platform::JoinHostPath(dir.Child("missing"), "log.txt"), file),
            platform::kErrorPathNotFound);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.WriteAll("x"), platform::kErrorInvalidHandle);
}

TEST(FileTest, MovingTransfersOwnership) {
  TempDir dir;
  platform::File file;
  ASSERT_EQ(platform::OpenForAppend(dir.Child("moved.txt"), file), platform::kErrorSuccess);
  platform::File moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_EQ(moved.WriteAll("kept"), platform::kErrorSuccess);
  moved.Close();
  EXPECT_EQ(ReadFileBytes(dir.path() / "moved.txt"), "kept");
}

}  // namespace
