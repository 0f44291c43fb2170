// The sent-GUID cache against the real file system of the target being tested.
#include "package/sent_guid_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/fault_injection_testing.h"
#include "platform/file.h"
#include "platform/locations.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace {

using package::LoadSentGuids;
using package::SaveSentGuids;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

// The three GUIDs differ only in their last hex digit, so they sort as A, B, C; the save tests
// rely on that order.
constexpr char kGuidA[] = "{0A1B2C3D-0000-4000-8000-00000000000A}";
constexpr char kGuidB[] = "{0A1B2C3D-0000-4000-8000-00000000000B}";
constexpr char kGuidC[] = "{0A1B2C3D-0000-4000-8000-00000000000C}";

// Each test writes its cache in its own TempDir, and LogFixture supplies LoggedMessages() for the
// tests that check what was logged.
class SentGuidCacheTest : public testing_support::LogFixture {
 protected:
  // The cache always has this name inside the folder given to LoadSentGuids and SaveSentGuids, so
  // the tests write and read its bytes directly, without the code under test.
  std::filesystem::path CacheFile() const { return dir_.path() / "guid_cache.txt"; }
  std::string Folder() const { return dir_.path().string(); }
  // Writes the bytes as the whole cache file, loads them into a fresh handle and returns the
  // resulting set.
  std::set<std::string> Loaded(const std::string& bytes) {
    WriteFileBytes(CacheFile(), bytes);
    package::BackupHandle handle;
    // A stray entry is loaded first: it must be gone afterwards, which shows that a load replaces
    // the set rather than adding to it.
    handle.sentGuids = {"left over"};
    LoadSentGuids(handle, Folder());
    return handle.sentGuids;
  }

  TempDir dir_;
};

TEST_F(SentGuidCacheTest, ReadsLinesWithEitherEndAsTheyAre) {
  struct Case {
    const char* name;
    std::string bytes;
    std::set<std::string> guids;
  };
  // In "one CR goes with the LF only", "x\r\r\ny\rz\n" keeps the first CR of "x\r", and the lone
  // CR inside "y\rz" does not end a line. "an empty file clears the set" still removes the stray
  // entry, because an existing file with no lines replaces the set.
  const Case cases[] = {
      {"CR LF", std::string(kGuidA) + "\r\n" + kGuidB + "\r\n", {kGuidA, kGuidB}},
      {"LF", std::string(kGuidB) + "\n" + kGuidA + "\n", {kGuidA, kGuidB}},
      {"last line without a break", std::string(kGuidA) + "\r\n" + kGuidB, {kGuidA, kGuidB}},
      {"duplicates collapse", std::string(kGuidA) + "\r\n" + kGuidA + "\n", {kGuidA}},
      {"an empty line is an empty entry", std::string("\r\n") + kGuidA + "\r\n", {"", kGuidA}},
      {"blanks are kept", std::string(" ") + kGuidA + "\t\r\n", {std::string(" ") + kGuidA + "\t"}},
      {"one CR goes with the LF only", "x\r\r\ny\rz\n", {"x\r", "y\rz"}},
      {"UTF-8 text",
       "d\xC3\xA9j\xC3\xA0 vu\r\n\xE6\x97\xA5\n",
       {"d\xC3\xA9j\xC3\xA0 vu", "\xE6\x97\xA5"}},
      {"an empty file clears the set", "", {}},
  };
  // The case name is streamed into the failure message, so a failing row can be found.
  for (const Case& c : cases) {
    EXPECT_EQ(Loaded(c.bytes), c.guids) << c.name;
  }
}

// Entries are compared byte for byte, so lower-casing the hex letters of kGuidA gives an entry
// that does not match it.
TEST_F(SentGuidCacheTest, ALowerCaseGuidIsADifferentEntry) {
  std::string lower = kGuidA;
  // The cast to unsigned char keeps std::tolower away from negative char values, which it is not
  // defined for.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::set<std::string> guids = Loaded(lower + "\r\n");
  EXPECT_EQ(guids.count(lower), 1u);
  EXPECT_EQ(guids.count(kGuidA), 0u);
}

TEST_F(SentGuidCacheTest, AMissingFileOrFolderLeavesTheSetAsItWas) {
  package::BackupHandle handle;
  handle.sentGuids = {kGuidC};
  LoadSentGuids(handle, Folder());  // no file
  LoadSentGuids(handle, "");        // no folder: nothing is looked at
  // A cache placed in the current directory must still be ignored: this shows that an empty folder
  // name is not read as the current directory.
  WriteFileBytes(std::filesystem::current_path() / "guid_cache.txt", kGuidA);
  LoadSentGuids(handle, "");
  // The stray file is removed before the checks, so a failing expectation does not leave it behind
  // for other tests.
  std::filesystem::remove(std::filesystem::current_path() / "guid_cache.txt");
  EXPECT_EQ(handle.sentGuids, std::set<std::string>{kGuidC});
  // A missing file or folder is not an error and logs nothing.
  EXPECT_TRUE(LoggedMessages().empty());
}

TEST_F(SentGuidCacheTest, WritesTheSetInOrderWithCrLfEnds) {
  package::BackupHandle handle;
  // Inserted out of order: std::set keeps them sorted, and the file must follow the sorted order,
  // with CR LF after every line including the last.
  handle.sentGuids = {kGuidC, kGuidA, kGuidB};
  EXPECT_TRUE(SaveSentGuids(handle, Folder()));
  EXPECT_EQ(ReadFileBytes(CacheFile()),
            std::string(kGuidA) + "\r\n" + kGuidB + "\r\n" + kGuidC + "\r\n");
  // After a successful save no temporary ".new" file is left beside the cache.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "guid_cache.txt.new"));
  EXPECT_TRUE(LoggedMessages().empty());
}

TEST_F(SentGuidCacheTest, AnEmptySetWithoutAFileWritesAnEmptyFile) {
  package::BackupHandle handle;
  // Even an empty set with no earlier file produces a cache file, zero bytes long.
  EXPECT_TRUE(SaveSentGuids(handle, Folder()));
  EXPECT_TRUE(std::filesystem::exists(CacheFile()));
  EXPECT_EQ(ReadFileBytes(CacheFile()), "");
}

// A load that could not read the file (for a moment) leaves the set without the earlier items:
// the save still keeps them, so that they are never offered again.
TEST_F(SentGuidCacheTest, ASaveKeepsTheEntriesAlreadyInTheFile) {
  // The file already holds B, an empty line and C, ended by a mix of CR LF and LF.
  WriteFileBytes(CacheFile(), std::string(kGuidB) + "\r\n\r\n" + kGuidC + "\n");
  package::BackupHandle handle;
  handle.sentGuids = {kGuidA};
  EXPECT_TRUE(SaveSentGuids(handle, Folder()));
  // The written file is the sorted union of the file's entries ("", B, C) and the set (A): ""
  // sorts before any other string, so it comes first, and every line ends in CR LF.
  EXPECT_EQ(ReadFileBytes(CacheFile()),
            std::string("\r\n") + kGuidA + "\r\n" + kGuidB + "\r\n" + kGuidC + "\r\n");
  // The merge goes only to the file: the handle's set still holds only A.
  EXPECT_EQ(handle.sentGuids, std::set<std::string>{kGuidA});
  EXPECT_TRUE(LoggedMessages().empty());
}

TEST_F(SentGuidCacheTest, AnEmptyLineIsKeptAndWrittenBackFirst) {
  // The "\n\n" loads as an empty entry, which the save writes back as the first line.
  WriteFileBytes(CacheFile(), std::string(kGuidB) + "\n\n" + kGuidA + "\n");
  package::BackupHandle handle;
  LoadSentGuids(handle, Folder());
  handle.sentGuids.insert(kGuidC);
  EXPECT_TRUE(SaveSentGuids(handle, Folder()));
  EXPECT_EQ(ReadFileBytes(CacheFile()),
            std::string("\r\n") + kGuidA + "\r\n" + kGuidB + "\r\n" + kGuidC + "\r\n");
}

TEST_F(SentGuidCacheTest, AnEmptyFolderNameWritesNothing) {
  package::BackupHandle handle;
  handle.sentGuids = {kGuidA};
  // An empty folder name makes the save fail without writing to the current directory.
  EXPECT_FALSE(SaveSentGuids(handle, ""));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "guid_cache.txt"));
}

// The upload workflow names the staging folder followed by "..", and saves after the staging
// folder was removed: the cache must still land in "Upload".
TEST_F(SentGuidCacheTest, ASaveAfterTheStagingFolderWasDeletedLandsInUpload) {
  // The staging folder is made inside "Upload", and the cache must land in "Upload" itself.
  const std::string upload = platform::JoinHostPath(Folder(), "Upload");
  ASSERT_EQ(platform::MakeDirectory(upload), platform::kErrorSuccess);
  const std::string staging = platform::JoinHostPath(upload, "vlift_0a1b2c3d4e5f_2024-9-3_7-5-9");
  // The parent is spelt three ways: joined with the host separator, with a backslash, and with a
  // forward slash. Each must lead to "Upload" even though the staging folder no longer exists when
  // the save runs.
  for (const std::string& parent :
       {platform::JoinHostPath(staging, ".."), staging + "\\..", staging + "/.."}) {
    SCOPED_TRACE(parent);
    // The cache is removed first, so the file checked below was created by this spelling's save
    // and not left by the one before.
    std::filesystem::remove(Utf8Path(platform::JoinHostPath(upload, "guid_cache.txt")));
    ASSERT_EQ(platform::MakeDirectory(staging), platform::kErrorSuccess);
    package::BackupHandle handle;
    LoadSentGuids(handle, parent);
    handle.sentGuids.insert(kGuidA);
    // The staging folder is removed before the save, as the upload workflow does.
    ASSERT_EQ(platform::RemoveEmptyDirectory(staging), platform::kErrorSuccess);

    EXPECT_TRUE(SaveSentGuids(handle, parent));
    EXPECT_EQ(ReadFileBytes(Utf8Path(platform::JoinHostPath(upload, "guid_cache.txt"))),
              std::string(kGuidA) + "\r\n");

    // And the next run reads it back through a staging folder of its own.
    ASSERT_EQ(platform::MakeDirectory(staging), platform::kErrorSuccess);
    package::BackupHandle next;
    LoadSentGuids(next, parent);
    EXPECT_EQ(next.sentGuids, std::set<std::string>{kGuidA});
    ASSERT_EQ(platform::RemoveEmptyDirectory(staging), platform::kErrorSuccess);
  }
  // A save that went up one level too many would have landed in the temporary folder itself.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "guid_cache.txt"));
  EXPECT_TRUE(LoggedMessages().empty());
}

TEST_F(SentGuidCacheTest, ASaveThatCannotCreateItsFileLeavesTheOldCacheWholeAndIsLogged) {
  const std::string old = std::string(kGuidA) + "\r\n";
  WriteFileBytes(CacheFile(), old);
  // A folder where the temporary file would go.
  std::filesystem::create_directory(dir_.path() / "guid_cache.txt.new");
  package::BackupHandle handle;
  handle.sentGuids = {kGuidA, kGuidB};
  // The save returns false, leaves the old cache unchanged and leaves the blocking directory in
  // place. It logs one message with the cache path and the error code in hex.
  EXPECT_FALSE(SaveSentGuids(handle, Folder()));
  EXPECT_EQ(ReadFileBytes(CacheFile()), old);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "guid_cache.txt.new"));
  const std::string path = platform::JoinHostPath(Folder(), "guid_cache.txt");
  EXPECT_EQ(LoggedMessages(),
            std::vector<std::string>{"Failed to save sent guid cache " + path + " 0x5"});
}

// A file that is there but cannot be read now is not replaced by a set that may lack its entries.
TEST_F(SentGuidCacheTest, ASaveThatCannotReadTheFileLeavesItWholeAndIsLogged) {
  const std::string old = std::string(kGuidB) + "\r\n";
  WriteFileBytes(CacheFile(), old);
  package::BackupHandle handle;
  handle.sentGuids = {kGuidA};
  // The first ReadFile call fails with kErrorIoDevice. In this save that call is the read of the
  // existing cache, done to merge its entries.
  platform::InjectedFault fault;
  fault.kind = platform::FaultKind::kReadFile;
  fault.call = 1;
  fault.error = platform::kErrorIoDevice;
  platform::ArmFaultForTesting(fault);
  const bool saved = SaveSentGuids(handle, Folder());
  // The fault is disarmed before the checks, so the test's own reads of the file are not hit by
  // it.
  platform::DisarmFaultForTesting();
  // Confirms that the fault was actually reached, so the false result comes from the failed read
  // and not from something else.
  EXPECT_TRUE(platform::FaultReachedForTesting());
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFileBytes(CacheFile()), old);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "guid_cache.txt.new"));
  const std::string path = platform::JoinHostPath(Folder(), "guid_cache.txt");
  // The logged code is the one the fault injected.
  EXPECT_EQ(LoggedMessages(),
            std::vector<std::string>{"Failed to save sent guid cache " + path + " 0x45d"});
}

TEST_F(SentGuidCacheTest, ASaveIntoAMissingFolderIsLogged) {
  package::BackupHandle handle;
  handle.sentGuids = {kGuidA};
  const std::string folder = platform::JoinHostPath(Folder(), "gone");
  // A folder that does not exist makes the save fail, and the log names the cache path inside that
  // folder.
  EXPECT_FALSE(SaveSentGuids(handle, folder));
  EXPECT_EQ(LoggedMessages(),
            std::vector<std::string>{"Failed to save sent guid cache " +
                                     platform::JoinHostPath(folder, "guid_cache.txt") + " 0x3"});
}

}  // namespace
