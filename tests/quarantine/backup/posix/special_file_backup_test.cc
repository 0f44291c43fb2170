// A FIFO where the index names an archived or a legacy backup: the read fails at once instead of
// waiting for a writer that never comes, and the unattended run goes on.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "archive/file_writer.h"
#include "quarantine/backup/archived_backup.h"
#include "quarantine/backup/legacy_backup.h"
#include "support/posix/process_checks.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReturnsWithin;
using testing_support::TempDir;

constexpr auto kDeadline = std::chrono::seconds(5);

// A sink that counts what reaches it.
class CountingSink final : public archive::FileWriter {
 public:
  bool Open() override {
    ++opens;
    return true;
  }
  void Close() override {}
  bool Write(const void*, std::uint32_t size) override {
    bytes += size;
    return true;
  }
  int opens = 0;
  std::uint64_t bytes = 0;
};

class SpecialFileBackupTest : public testing::Test {
 protected:
  void SetUp() override {
    fifo_ = dir_.Child("0f8fad5b-d9cb-469f-a165-70867728950e.zip");
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
  }

  TempDir dir_;
  std::string fifo_;
};

TEST_F(SpecialFileBackupTest, AnArchivedBackupThatIsAFifoFailsAtOnce) {
  CountingSink sink;
  bool copied = true;
  EXPECT_TRUE(ReturnsWithin(kDeadline, [&] {
    copied = quarantine::CopyFromZIPFile(fifo_, "Users/a/file.exe", sink);
  })) << "reading the archived backup blocked";
  EXPECT_FALSE(copied);
  EXPECT_EQ(sink.opens, 0);
  EXPECT_EQ(sink.bytes, 0u);
}

TEST_F(SpecialFileBackupTest, ALegacyBackupThatIsAFifoFailsAtOnce) {
  quarantine::LegacyBackup backup;
  std::uint32_t status = 0;
  EXPECT_TRUE(ReturnsWithin(kDeadline, [&] {
    status = quarantine::OpenLegacyBackup(backup, fifo_);
  })) << "opening the legacy backup blocked";
  EXPECT_EQ(status, quarantine::kLegacyBackupOpenFailed);
  EXPECT_FALSE(backup.storage);
  quarantine::ReleaseLegacyBackup(backup);
}

}  // namespace
