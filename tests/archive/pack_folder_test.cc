// The submission archive packed from a folder, read back by our reader on every target and by
// unzip, 7z and Python's zipfile where the host has them.
#include "archive/pack_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "archive/dos_time_stamp.h"
#include "archive/pack_test_support.h"
#include "archive/quar_file_stream.h"
#include "base/store_lock.h"
#include "platform/file.h"
#include "platform/locations.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace {

using pack_test::ReadAllMembers;
using pack_test::ReadMemberFacts;
using testing_support::MixedBytes;
using testing_support::ReadFileBytes;
using testing_support::RunHostCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

const int kStore = 1;  // stands for the open store: PackFolder only tests it for null
constexpr char kPassword[] = "pinewood";
const std::string kAccented = "r\xC3\xA9sum\xC3\xA9 \xE2\x98\x83.txt";  // "résumé ☃.txt"

class PackFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.Child("vlift_stage");
    archive_ = folder_ + ".zip";
    std::filesystem::create_directory(Utf8Path(folder_));
  }

  void AddFile(const std::string& name, const std::string& bytes) {
    WriteFileBytes(Utf8Path(folder_) / Utf8Path(name), bytes);
    files_[name] = bytes;
  }

  // A few small files, an empty one, one that spans several deflate blocks, a non-ASCII name,
  // and a subfolder whose file must stay out.
  void AddTypicalFiles() {
    AddFile("quarantined_metadata.json", "{\"items\": []}\r\n");
    AddFile("Pickwell.xml", "<?xml version=\"1.0\"?>\r\n<Submission/>\r\n");
    AddFile("empty.dat", "");
    AddFile("sample.exe", MixedBytes(700 * 1024 + 123));
    AddFile(kAccented, "text with a name beyond ASCII");
    std::filesystem::create_directory(Utf8Path(folder_) / "sub");
    WriteFileBytes(Utf8Path(folder_) / "sub" / "inner.txt", "inside a subfolder");
  }

  TempDir dir_;
  std::string folder_;
  std::string archive_;
  std::map<std::string, std::string> files_;
};

TEST_F(PackFolderTest, PacksEveryFileOfTheFolderAndNoSubfolder) {
  AddTypicalFiles();
  ASSERT_EQ(archive::PackFolder(folder_, &kStore), archive::kPackSucceeded);
  EXPECT_EQ(ReadAllMembers(archive_, kPassword), files_);
}

TEST_F(PackFolderTest, MembersCarryTheFixedHeaderValues) {
  AddTypicalFiles();
  ASSERT_EQ(archive::PackFolder(folder_, &kStore), archive::kPackSucceeded);
  const auto facts = ReadMemberFacts(archive_);
  ASSERT_EQ(facts.size(), files_.size());
  for (const auto& [name, f] : facts) {
    SCOPED_TRACE(name);
    EXPECT_EQ(f.flag, 1u);  // encrypted; no UTF-8 bit, no data descriptor
    EXPECT_EQ(f.method, 8u);
    EXPECT_EQ(f.versionMadeBy, 0u);
    EXPECT_EQ(f.extraSize, 0u);
    EXPECT_EQ(f.commentSize, 0u);
    EXPECT_EQ(f.internalAttributes, 0u);
    EXPECT_EQ(f.externalAttributes, 0u);
    EXPECT_EQ(f.size, files_[name].size());
    // The stamp is the one the file's own statistics give.
    archive::ComRef<archive::IStream> stream;
    ASSERT_EQ(archive::QuarFileStream::Create(platform::JoinHostPath(folder_, name), stream.out()),
              archive::kSOk);
    archive::StreamStat stat;
    ASSERT_EQ(stream->Stat(&stat, archive::kStatFlagNoName), archive::kSOk);
    EXPECT_EQ(f.dosDate, archive::DosTimeStampFromFileTime(stat.mtime).value());
  }
  // An empty file: size 0, CRC 0, the 12-byte encryption header and the 2 bytes of an empty
  // final deflate block.
  EXPECT_EQ(facts.at("empty.dat").crc, 0u);
  EXPECT_EQ(facts.at("empty.dat").compressedSize, 12u + 2u);
}

TEST_F(PackFolderTest, PythonZipfileFindsTheFixedValuesAndTheData) {
  SKIP_WITHOUT_HOST_TOOL("python3");
  AddTypicalFiles();
  ASSERT_EQ(archive::PackFolder(folder_, &kStore), archive::kPackSucceeded);
  EXPECT_TRUE(
      RunHostCommand(pack_test::PythonArchiveCheck(dir_.Child(""), archive_, folder_, kPassword)));
  // The same check fails on a wrong password.
  EXPECT_FALSE(
      RunHostCommand(pack_test::PythonArchiveCheck(dir_.Child(""), archive_, folder_, "pinewoof") +
                     " > /dev/null 2>&1"));
}

TEST_F(PackFolderTest, UnzipExtractsWithThePasswordOnly) {
  SKIP_WITHOUT_HOST_TOOL("unzip");
  AddTypicalFiles();
  ASSERT_EQ(archive::PackFolder(folder_, &kStore), archive::kPackSucceeded);
  EXPECT_TRUE(RunHostCommand("unzip -qq -t -P pinewood " + ShellQuote(archive_)));
  const std::string out = dir_.Child("unzipped");
  ASSERT_TRUE(
      RunHostCommand("unzip -qq -P pinewood " + ShellQuote(archive_) + " -d " + ShellQuote(out)));
  for (const auto& [name, bytes] : files_) {
    if (name == kAccented) continue;  // unzip decodes names without bit 11 its own way
    EXPECT_EQ(ReadFileBytes(Utf8Path(out) / Utf8Path(name)), bytes) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(out) / "sub"));
  EXPECT_FALSE(
      RunHostCommand("unzip -qq -t -P wrongpass " + ShellQuote(archive_) + " > /dev/null 2>&1"));
}

TEST_F(PackFolderTest, SevenZipExtractsWithThePasswordOnly) {
  SKIP_WITHOUT_HOST_TOOL("7z");
  AddTypicalFiles();
  ASSERT_EQ(archive::PackFolder(folder_, &kStore), archive::kPackSucceeded);
  const std::string out = dir_.Child("seven");
  ASSERT_TRUE(RunHostCommand("7z x -y -ppinewood -o" + ShellQuote(out) + " " +
                             ShellQuote(archive_) + " > /dev/null"));
  for (const auto& [name, bytes] : files_) {
    if (name == kAccented) continue;
    EXPECT_EQ(ReadFileBytes(Utf8Path(out) / Utf8Path(name)), bytes) << name;
  }
  EXPECT_FALSE(RunHostCommand("7z t -pwrongpass " + ShellQuote(archive_) + " > /dev/null 2>&1"));
}

TEST_F(PackFolderTest, AnExistingArchiveIsAddedTo) {
  AddFile("first.txt", "packed first");
  ASSERT_EQ(archive::PackFolder(folder_, &kStore), archive::kPackSucceeded);
  std::filesystem::remove(Utf8Path(folder_) / "first.txt");
  WriteFileBytes(Utf8Path(folder_) / "second.bin", MixedBytes(200000, 7));
  ASSERT_EQ(archive::PackFolder(folder_, &kStore), archive::kPackSucceeded);
  EXPECT_EQ(ReadAllMembers(archive_, kPassword),
            (std::map<std::string, std::string>{{"first.txt", "packed first"},
                                                {"second.bin", MixedBytes(200000, 7)}}));
}

TEST_F(PackFolderTest, AFileThatIsNotAnArchiveIsReplaced) {
  WriteFileBytes(Utf8Path(archive_), "not a zip at all");
  AddFile("a.txt", "aaa");
  ASSERT_EQ(archive::PackFolder(folder_, &kStore), archive::kPackSucceeded);
  EXPECT_EQ(ReadAllMembers(archive_, kPassword), files_);
}

TEST_F(PackFolderTest, AFolderWithoutFilesGivesSuccessAndNoArchive) {
  std::filesystem::create_directory(Utf8Path(folder_) / "only_a_subfolder");
  WriteFileBytes(Utf8Path(folder_) / "only_a_subfolder" / "x.txt", "x");
  EXPECT_EQ(archive::PackFolder(folder_, &kStore), archive::kPackSucceeded);
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(archive_)));
}

TEST_F(PackFolderTest, AnEmptyFolderGivesSuccessAndNoArchive) {
  EXPECT_EQ(archive::PackFolder(folder_, &kStore), archive::kPackSucceeded);
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(archive_)));
}

TEST_F(PackFolderTest, AFileThatCannotBeOpenedFailsThePackButNotTheOthers) {
  AddFile("a_good.txt", "good");
  AddFile("z_good.txt", "also good");
  // A link to nothing is listed as a file but cannot be opened. Where links cannot be made
  // (Windows without the privilege), a file held open without sharing cannot be opened either.
  std::error_code error;
  std::filesystem::create_symlink(Utf8Path(dir_.Child("missing")), Utf8Path(folder_) / "broken.lnk",
                                  error);
  platform::File held;
  if (error) {
    WriteFileBytes(Utf8Path(folder_) / "held.bin", "held");
    ASSERT_EQ(
        platform::OpenFile(platform::JoinHostPath(folder_, "held.bin"), platform::FileAccess::kRead,
                           platform::FileDisposition::kOpenExisting, platform::kShareNone, held),
        platform::kErrorSuccess);
  }
  EXPECT_EQ(archive::PackFolder(folder_, &kStore), archive::kPackFailed);
  EXPECT_EQ(ReadAllMembers(archive_, kPassword), files_);
}

// Nothing can be written where a folder sits at the archive path: the pack fails without
// touching that folder, and (under the leak checker) without losing any member the zip library
// began.
TEST_F(PackFolderTest, AFolderAtTheArchivePathFailsThePackAndStaysAsItWas) {
  AddTypicalFiles();
  std::filesystem::create_directory(Utf8Path(archive_));
  WriteFileBytes(Utf8Path(archive_) / "kept.txt", "kept");
  EXPECT_EQ(archive::PackFolder(folder_, &kStore), archive::kPackFailed);
  ASSERT_TRUE(std::filesystem::is_directory(Utf8Path(archive_)));
  std::vector<std::string> inside;
  for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(archive_))) {
    inside.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(inside, std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(ReadFileBytes(Utf8Path(archive_) / "kept.txt"), "kept");
}

TEST(AddFileToArchiveTest, AFolderAtTheArchivePathFails) {
  TempDir dir;
  WriteFileBytes(dir.path() / "one.txt", "one");
  std::filesystem::create_directory(dir.path() / "target.zip");
  EXPECT_EQ(archive::AddFileToArchive(dir.Child("one.txt"), dir.Child("target.zip")),
            archive::kPackFailed);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "target.zip"));
}

struct RefusalCase {
  const char* name;
  bool emptyFolder;
  bool nullStore;
};

class PackFolderRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(PackFolderRefusalTest, RefusesWithoutTouchingAnything) {
  TempDir dir;
  const std::string folder = dir.Child("stage");
  std::filesystem::create_directory(Utf8Path(folder));
  WriteFileBytes(Utf8Path(folder) / "a.txt", "a");
  const RefusalCase& c = GetParam();
  EXPECT_EQ(archive::PackFolder(c.emptyFolder ? "" : folder, c.nullStore ? nullptr : &kStore),
            archive::kPackRefused);
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(folder + ".zip")));
  // The store lock was let go: another thread can take it.
  bool taken = false;
  std::thread([&] {
    taken = base::StoreLock().try_lock();
    if (taken) base::StoreLock().unlock();
  }).join();
  EXPECT_TRUE(taken);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackFolderRefusalTest,
                         testing::Values(RefusalCase{"NoFolder", true, false},
                                         RefusalCase{"NoStore", false, true},
                                         RefusalCase{"Neither", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackFolderMissingTest, AFolderThatDoesNotExistFails) {
  TempDir dir;
  EXPECT_EQ(archive::PackFolder(dir.Child("absent"), &kStore), archive::kPackFailed);
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(dir.Child("absent.zip"))));
}

TEST(PackFolderLockTest, TheStoreLockIsHeldWhileThePackRuns) {
  // Another thread holds the lock: PackFolder waits until it is released.
  TempDir dir;
  const std::string folder = dir.Child("stage");
  std::filesystem::create_directory(Utf8Path(folder));
  WriteFileBytes(Utf8Path(folder) / "a.txt", "a");
  std::atomic<bool> packed{false};
  std::unique_lock holder(base::StoreLock());
  std::thread packer([&] {
    EXPECT_EQ(archive::PackFolder(folder, &kStore), archive::kPackSucceeded);
    packed = true;
  });
  // Whatever the scheduling, the pack cannot have finished while the lock is held here.
  std::this_thread::yield();
  EXPECT_FALSE(packed);
  holder.unlock();
  packer.join();
  EXPECT_TRUE(packed);
}

}  // namespace
