/*
 * Checks that CreatePathDirectories builds every missing folder above a file path without creating
 * the file, leaves existing folders and their contents alone, and returns 0 even when a folder
 * cannot be made. It also checks that HostPathRootLength measures the root of each path form
 * according to the host's separator.
 */
#include "quarantine/backup/create_path_directories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/locations.h"
#include "support/temp_dir.h"

namespace quarantine {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

TEST(CreatePathDirectories, MakesEveryMissingFolderButNotTheFile) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "one" / "two" / "three" / "file.txt";
  // Zero is the success status, although none of the three nested folders existed before the call.
  EXPECT_EQ(CreatePathDirectories(file.string()), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "one" / "two" / "three"));
  // Only the parent chain is built; the last component is taken as a file name and never created.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(CreatePathDirectories, LeavesExistingFoldersAlone) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "kept");
  WriteFileBytes(dir.path() / "kept" / "inside.txt", "still here");
  const std::filesystem::path file = dir.path() / "kept" / "new" / "file.txt";
  EXPECT_EQ(CreatePathDirectories(file.string()), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "kept" / "new"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "kept" / "inside.txt"), "still here");
}

TEST(CreatePathDirectories, IgnoresFoldersThatCannotBeMade) {
  TempDir dir;
  // A plain file now stands where a folder of the later path would have to go.
  WriteFileBytes(dir.path() / "file", "x");
  // The creation of the file reports the failure later; here it is not one.
  EXPECT_EQ(CreatePathDirectories((dir.path() / "file" / "below" / "f.txt").string()), 0u);
  EXPECT_EQ(ReadFileBytes(dir.path() / "file"), "x");
  // A bare name has no folder part, so there is nothing to create and the result is still 0.
  EXPECT_EQ(CreatePathDirectories("bare-name.txt"), 0u);
}

struct RootCase {
  const char* path;
  std::size_t posix;    // root length where "/" is the only separator
  std::size_t windows;  // root length on Windows
};

TEST(HostPathRootLength, FindsTheRootOfEachPathForm) {
  // The expected column is picked by the host separator, so one table serves both hosts.
  const bool windows = platform::kHostPathSeparator == '\\';
  const RootCase cases[] = {
      {"/var/lib/file", 1, 1},
      {"relative/file", 0, 0},
      {"", 0, 0},
      {"C:\\Users\\a\\file.txt", 0, 3},
      {"C:file.txt", 0, 2},
      {"\\\\server\\share\\dir\\file", 0, 15},
      {"\\\\server", 0, 8},
      {"\\\\?\\C:\\dir\\file", 0, 7},
      {"\\\\?\\UNC\\server\\share\\dir\\file", 0, 21},
      {"\\\\?\\unc\\server\\share", 0, 20},
      {"\\\\.\\C:\\dir", 0, 7},
      {"\\dir\\file", 0, 1},
  };
  for (const RootCase& c : cases) {
    // Streaming the path into the message names the case that failed.
    EXPECT_EQ(HostPathRootLength(c.path), windows ? c.windows : c.posix) << c.path;
  }
}

}  // namespace
}  // namespace quarantine
