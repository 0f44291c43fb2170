// The test seam that fails the k-th file system call of a kind, on the real file system of the
// target being tested: the armed call fails with the given error and does nothing, the others run
// as usual, every kind counts its own calls, and nothing is counted or failed once disarmed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/confined_file.h"
#include "platform/directory_search.h"
#include "platform/directory_tree.h"
#include "platform/fault_injection_testing.h"
#include "platform/file.h"
#include "platform/folder_tree_removal.h"
#include "platform/locations.h"
#include "platform/stream_file.h"
#include "support/temp_dir.h"

namespace {

using platform::FaultKind;
using platform::InjectedFault;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

// Builds a fault that fails call number `call` of `kind`, with kErrorDiskFull unless another error
// is given.
InjectedFault Fault(FaultKind kind, std::uint64_t call,
                    platform::Win32Error error = platform::kErrorDiskFull) {
  InjectedFault fault;
  fault.kind = kind;
  fault.call = call;
  fault.error = error;
  return fault;
}

class FaultInjectionTest : public testing::Test {
 protected:
  // The fault is armed globally, so disarming here keeps an armed fault from carrying into the
  // next test.
  void TearDown() override { platform::DisarmFaultForTesting(); }

  // Uses kCreateNew, so each name can be created only once in a test.
  platform::Win32Error Create(const std::string& name, platform::File& file) const {
    return platform::OpenFile(dir_.Child(name), platform::FileAccess::kWrite,
                              platform::FileDisposition::kCreateNew, platform::kShareRead, file);
  }

  TempDir dir_;
};

TEST_F(FaultInjectionTest, TheArmedOpenFailsAndCreatesNothingWhileTheOthersRun) {
  // Calls are counted from 1, so the second open fails.
  platform::ArmFaultForTesting(Fault(FaultKind::kOpenFile, 2, platform::kErrorAccessDenied));
  platform::File first, second, third;
  EXPECT_EQ(Create("first", first), platform::kErrorSuccess);
  EXPECT_EQ(Create("second", second), platform::kErrorAccessDenied);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(Create("third", third), platform::kErrorSuccess);
  EXPECT_TRUE(platform::FaultReachedForTesting());
  // The failed open is counted too, making three opens in all.
  EXPECT_EQ(platform::FaultKindCallsForTesting(FaultKind::kOpenFile), 3u);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "second"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "third"));
}

TEST_F(FaultInjectionTest, EveryOpeningCountsAsAnOpen) {
  WriteFileBytes(dir_.path() / "present", "x");
  // Calls are counted from 1, so call 0 is never reached and nothing fails.
  platform::ArmFaultForTesting(Fault(FaultKind::kOpenFile, 0));
  platform::File file;
  EXPECT_EQ(platform::CreateConfinedFile(dir_.Child("confined"), platform::FileAccess::kWrite,
                                         platform::FileDisposition::kCreateNew,
                                         platform::kShareRead, 0, file),
            platform::kErrorSuccess);
  file.Close();
  platform::StreamFile stream;
  EXPECT_EQ(stream.Open(dir_.Child("present")), platform::kErrorSuccess);
  EXPECT_EQ(Create("plain", file), platform::kErrorSuccess);
  // CreateConfinedFile, StreamFile::Open and OpenFile are each counted once as an open.
  EXPECT_EQ(platform::FaultKindCallsForTesting(FaultKind::kOpenFile), 3u);
  EXPECT_FALSE(platform::FaultReachedForTesting());
}

TEST_F(FaultInjectionTest, AFailedWriteWritesNothingAndTheNextOneRuns) {
  platform::File file;
  ASSERT_EQ(Create("data", file), platform::kErrorSuccess);
  platform::ArmFaultForTesting(Fault(FaultKind::kWriteFile, 2, platform::kErrorDiskFull));
  std::uint32_t done = 0;
  EXPECT_EQ(file.Write("abc", 3, done), platform::kErrorSuccess);
  EXPECT_EQ(done, 3u);
  // The second write fails with zero bytes written, so "def" never reaches the file.
  EXPECT_EQ(file.Write("def", 3, done), platform::kErrorDiskFull);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(file.WriteAll("ghi"), platform::kErrorSuccess);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir_.path() / "data"), "abcghi");
}

TEST_F(FaultInjectionTest, AShortWriteMovesHalfAndWriteAllGoesOnWithTheRest) {
  platform::File file;
  ASSERT_EQ(Create("data", file), platform::kErrorSuccess);
  InjectedFault fault = Fault(FaultKind::kWriteFile, 1);
  fault.shortWrite = true;
  platform::ArmFaultForTesting(fault);
  std::uint32_t done = 0;
  EXPECT_EQ(file.Write("abcdef", 6, done), platform::kErrorSuccess);
  // A shortened write reports success with half the bytes: 3 of 6.
  EXPECT_EQ(done, 3u);
  // Arming again restarts the count, so the first write call inside WriteAll is the one that is
  // shortened.
  platform::ArmFaultForTesting(fault);
  EXPECT_EQ(file.WriteAll("123456"), platform::kErrorSuccess);
  // One shortened write and one for the rest.
  EXPECT_EQ(platform::FaultKindCallsForTesting(FaultKind::kWriteFile), 2u);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir_.path() / "data"), "abc123456");
}

TEST_F(FaultInjectionTest, ALastingFaultFailsEveryLaterCallOfItsKind) {
  platform::File file;
  ASSERT_EQ(Create("data", file), platform::kErrorSuccess);
  InjectedFault fault = Fault(FaultKind::kWriteFile, 2, platform::kErrorDiskFull);
  fault.lasting = true;
  // With lasting set, write call 2 and every later write fail until the fault is disarmed.
  platform::ArmFaultForTesting(fault);
  EXPECT_EQ(file.WriteAll("a"), platform::kErrorSuccess);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(file.WriteAll("b"), platform::kErrorDiskFull);
  // Flushing is its own kind, so the lasting write fault does not affect it.
  EXPECT_EQ(file.FlushToDisk(), platform::kErrorSuccess);
  platform::DisarmFaultForTesting();
  EXPECT_EQ(file.WriteAll("c"), platform::kErrorSuccess);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir_.path() / "data"), "ac");
}

TEST_F(FaultInjectionTest, ReadFlushRenameFolderAndRemovalCallsFailWithTheGivenError) {
  WriteFileBytes(dir_.path() / "old", "old");
  WriteFileBytes(dir_.path() / "new", "new");
  const std::string folder = dir_.Child("folder");
  ASSERT_EQ(platform::MakeDirectory(folder), platform::kErrorSuccess);
  WriteFileBytes(Utf8Path(folder) / "inside", "x");

  platform::File file;
  ASSERT_EQ(
      platform::OpenFile(dir_.Child("old"), platform::FileAccess::kReadWrite,
                         platform::FileDisposition::kOpenExisting, platform::kShareRead, file),
      platform::kErrorSuccess);
  char buffer[8];
  std::uint32_t done = 0;
  platform::ArmFaultForTesting(Fault(FaultKind::kReadFile, 1, platform::kErrorIoDevice));
  EXPECT_EQ(file.Read(buffer, sizeof buffer, done), platform::kErrorIoDevice);
  // The failed read did not move the file position, so the next read gets all 3 bytes of "old".
  EXPECT_EQ(file.Read(buffer, sizeof buffer, done), platform::kErrorSuccess);
  EXPECT_EQ(done, 3u);
  platform::ArmFaultForTesting(Fault(FaultKind::kFlushFile, 1, platform::kErrorIoDevice));
  EXPECT_EQ(file.FlushToDisk(), platform::kErrorIoDevice);
  file.Close();

  platform::ArmFaultForTesting(Fault(FaultKind::kRename, 1, platform::kErrorAccessDenied));
  // The failed rename leaves both files with their own contents.
  EXPECT_EQ(platform::RenameReplacing(dir_.Child("new"), dir_.Child("old")),
            platform::kErrorAccessDenied);
  EXPECT_EQ(ReadFileBytes(dir_.path() / "old"), "old");
  EXPECT_EQ(ReadFileBytes(dir_.path() / "new"), "new");

  platform::ArmFaultForTesting(Fault(FaultKind::kMakeDirectory, 1, platform::kErrorAccessDenied));
  EXPECT_EQ(platform::MakeDirectory(dir_.Child("made")), platform::kErrorAccessDenied);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "made"));
  // The failed MakeDirectory call is still counted.
  EXPECT_EQ(platform::FaultKindCallsForTesting(FaultKind::kMakeDirectory), 1u);

  platform::ArmFaultForTesting(Fault(FaultKind::kRemoveFile, 1, platform::kErrorSharingViolation));
  EXPECT_EQ(platform::RemoveFile(dir_.Child("new")), platform::kErrorSharingViolation);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "new"));

  platform::ArmFaultForTesting(Fault(FaultKind::kRemoveFile, 1, platform::kErrorAccessDenied));
  // RemoveFolderContents fails with the error of its injected file removal and leaves "inside" in
  // place.
  EXPECT_EQ(platform::RemoveFolderContents(folder), platform::kErrorAccessDenied);
  EXPECT_TRUE(std::filesystem::exists(Utf8Path(folder) / "inside"));
  // The fault was not lasting, so the second attempt empties the folder.
  EXPECT_EQ(platform::RemoveFolderContents(folder), platform::kErrorSuccess);

  platform::ArmFaultForTesting(Fault(FaultKind::kRemoveDirectory, 1, platform::kErrorDirNotEmpty));
  // The folder is empty by now, so kErrorDirNotEmpty can only come from the injected fault.
  EXPECT_EQ(platform::RemoveEmptyDirectory(folder), platform::kErrorDirNotEmpty);
  EXPECT_TRUE(std::filesystem::is_directory(Utf8Path(folder)));

  platform::ArmFaultForTesting(Fault(FaultKind::kListDirectory, 1, platform::kErrorAccessDenied));
  platform::DirectorySearch search;
  // Start fails with the list-directory fault before any entry is returned.
  EXPECT_EQ(search.Start(platform::JoinHostPath(dir_.Child("folder"), "*")),
            platform::kErrorAccessDenied);
  EXPECT_TRUE(platform::FaultReachedForTesting());
}

TEST_F(FaultInjectionTest, NothingIsCountedOrFailedWhileDisarmed) {
  platform::ArmFaultForTesting(Fault(FaultKind::kOpenFile, 1));
  // Disarming right after arming means the open below is neither failed nor counted.
  platform::DisarmFaultForTesting();
  platform::File file;
  EXPECT_EQ(Create("free", file), platform::kErrorSuccess);
  EXPECT_EQ(platform::FaultKindCallsForTesting(FaultKind::kOpenFile), 0u);
  EXPECT_FALSE(platform::FaultReachedForTesting());
}

}  // namespace
