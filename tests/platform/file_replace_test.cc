// Flushing a file to disk and renaming it over another: the two steps of replacing a file whole.
// Runs against the real file system of the target being tested.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/locations.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

// Opens with write access and kCreateAlways, writes, flushes, then closes before reading, so the
// bytes are checked through a separate read after the handle is released rather than through the
// handle that wrote them.
TEST(FlushToDiskTest, FlushesAWrittenFileAndKeepsItsBytes) {
  TempDir dir;
  platform::File file;
  ASSERT_EQ(
      platform::OpenFile(dir.Child("a.txt"), platform::FileAccess::kWrite,
                         platform::FileDisposition::kCreateAlways, platform::kShareRead, file),
      platform::kErrorSuccess);
  ASSERT_EQ(file.WriteAll("written"), platform::kErrorSuccess);
  EXPECT_EQ(file.FlushToDisk(), platform::kErrorSuccess);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir.path() / "a.txt"), "written");
}

// A default-constructed File holds no handle, so FlushToDisk has nothing to flush and reports
// kErrorInvalidHandle.
TEST(FlushToDiskTest, AClosedFileIsAnInvalidHandle) {
  platform::File file;
  EXPECT_EQ(file.FlushToDisk(), platform::kErrorInvalidHandle);
}

TEST(RenameReplacingTest, PutsTheNewFileInPlaceOfTheOld) {
  TempDir dir;
  // The old content is longer than the new one, so reading back exactly "new" proves the target
  // was replaced whole and not overwritten in place with a leftover tail.
  WriteFileBytes(dir.path() / "cache.txt", "old and longer");
  WriteFileBytes(dir.path() / "cache.txt.new", "new");
  EXPECT_EQ(platform::RenameReplacing(dir.Child("cache.txt.new"), dir.Child("cache.txt")),
            platform::kErrorSuccess);
  EXPECT_EQ(ReadFileBytes(dir.path() / "cache.txt"), "new");
  // The source name must be gone afterwards, which tells a rename apart from a copy.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "cache.txt.new"));
}

TEST(RenameReplacingTest, RenamesWhenNothingIsReplaced) {
  TempDir dir;
  WriteFileBytes(dir.path() / "from", "bytes");
  EXPECT_EQ(platform::RenameReplacing(dir.Child("from"), dir.Child("to")), platform::kErrorSuccess);
  EXPECT_EQ(ReadFileBytes(dir.path() / "to"), "bytes");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "from"));
}

TEST(RenameReplacingTest, AcceptsNonAsciiNamesAndTheLongPathPrefix) {
  TempDir dir;
  const std::string from = dir.Child("d\xC3\xA9j\xC3\xA0.tmp");
  WriteFileBytes(Utf8Path(from), "x");
  const std::string to = dir.Child("\xE6\x97\xA5\xE6\x9C\xAC.txt");
  // Both arguments carry the extended-length prefix around names that are not ASCII, so
  // RenameReplacing has to accept prefixed UTF-8 paths on both sides.
  EXPECT_EQ(platform::RenameReplacing("\\\\?\\" + from, "\\\\?\\" + to), platform::kErrorSuccess);
  EXPECT_EQ(ReadFileBytes(Utf8Path(to)), "x");
}

TEST(RenameReplacingTest, FailuresLeaveBothNamesAsTheyWere) {
  TempDir dir;
  WriteFileBytes(dir.path() / "target", "kept");
  std::filesystem::create_directory(dir.path() / "folder");
  WriteFileBytes(dir.path() / "source", "s");

  struct Case {
    std::string from;
    std::string to;
    platform::Win32Error error;
  };
  // The cases are a missing source, a missing parent folder on the source side, a missing parent
  // folder on the target side, and a folder as the target; each has its own Win32 code.
  const Case cases[] = {
      {dir.Child("missing"), dir.Child("target"), platform::kErrorFileNotFound},
      {platform::JoinHostPath(dir.Child("gone"), "x"), dir.Child("target"),
       platform::kErrorPathNotFound},
      {dir.Child("source"), platform::JoinHostPath(dir.Child("gone"), "x"),
       platform::kErrorPathNotFound},
      // A folder is never replaced by a file.
      {dir.Child("source"), dir.Child("folder"), platform::kErrorAccessDenied},
  };
  // All three entries are checked after every case, so a case that moved, truncated or removed
  // anything fails at once with its trace naming the pair.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    EXPECT_EQ(platform::RenameReplacing(c.from, c.to), c.error);
    EXPECT_EQ(ReadFileBytes(dir.path() / "target"), "kept");
    EXPECT_EQ(ReadFileBytes(dir.path() / "source"), "s");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder"));
  }
}

}  // namespace
