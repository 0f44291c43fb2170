// Runs against the real file system of the target being tested.
#include "platform/directory_search.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/locations.h"
#include "platform/reparse_point.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

// Maps each listed name to its attributes. end holds Start's error if Start fails, otherwise the
// first non-success code from Next.
std::map<std::string, std::uint32_t> ListAll(const std::string& pattern,
                                             platform::Win32Error& end) {
  std::map<std::string, std::uint32_t> found;
  platform::DirectorySearch search;
  end = search.Start(pattern);
  if (end != platform::kErrorSuccess) return found;
  platform::DirectoryEntry entry;
  // The map is keyed by name, so only the last attributes for a repeated name would be kept.
  while ((end = search.Next(entry)) == platform::kErrorSuccess)
    found[entry.name] = entry.attributes;
  return found;
}

TEST(DirectorySearchTest, ListsFilesFoldersAndTheDotEntries) {
  TempDir dir;
  const std::string name = "r\xC3\xA9sum\xC3\xA9.txt";
  WriteFileBytes(dir.path() / Utf8Path(name), "x");
  std::filesystem::create_directory(dir.path() / "sub");
  WriteFileBytes(dir.path() / "sub" / "inner.txt", "not listed");
  platform::Win32Error end = 0;
  const auto found = ListAll(platform::JoinHostPath(dir.Child(""), "*"), end);
  EXPECT_EQ(end, platform::kErrorNoMoreFiles);
  // inner.txt is not among the four, so the search does not go into subfolders.
  ASSERT_EQ(found.size(), 4u);  // ".", "..", the file and the folder
  EXPECT_NE(found.at(".") & platform::kFileAttributeDirectory, 0u);
  EXPECT_NE(found.at("..") & platform::kFileAttributeDirectory, 0u);
  EXPECT_NE(found.at("sub") & platform::kFileAttributeDirectory, 0u);
  EXPECT_EQ(found.at(name) & platform::kFileAttributeDirectory, 0u);
}

TEST(DirectorySearchTest, AMissingFolderCannotBeSearched) {
  TempDir dir;
  platform::Win32Error end = 0;
  ListAll(platform::JoinHostPath(dir.Child("absent"), "*"), end);
  EXPECT_EQ(end, platform::kErrorPathNotFound);
}

// Calling Next on a search that was never started returns an error instead of an entry.
TEST(DirectorySearchTest, NextWithoutStartFails) {
  platform::DirectorySearch search;
  platform::DirectoryEntry entry;
  EXPECT_NE(search.Next(entry), platform::kErrorSuccess);
}

}  // namespace
