// Opening the store when the process has no file descriptor left: the index
// exists but cannot be opened at that moment.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/store_lock.h"
#include "quarantine/store/quarantine_backup.h"
#include "sample_store/index/sample_index.h"
#include "support/temp_dir.h"

namespace {

using quarantine::QuarantineBackup;
using testing_support::ReadFileBytes;
using testing_support::Utf8Path;

// Lowers the soft descriptor limit to the lowest free descriptor, so that the
// next open fails with EMFILE, and restores it when destroyed.
class NoFreeDescriptor {
 public:
  NoFreeDescriptor() {
    ok_ = ::getrlimit(RLIMIT_NOFILE, &saved_) == 0;
    const int lowest = ::dup(0);
    if (lowest < 0) ok_ = false;
    if (lowest >= 0) ::close(lowest);
    if (!ok_) return;
    rlimit tight = saved_;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ok_ = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
  }
  ~NoFreeDescriptor() { Restore(); }
  void Restore() {
    if (ok_) ::setrlimit(RLIMIT_NOFILE, &saved_);
    ok_ = false;
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

TEST(OpenQuarantineBackupPosixTest, IndexThatCannotBeOpenedNowIsNeverDeleted) {
  testing_support::TempDir dir;
  const std::string folder = dir.Child("Q");
  {
    auto index = sample_store::SampleIndex::Create(folder, sample_store::IndexLayout::kCurrent);
    ASSERT_TRUE(index);
    sample_store::ItemRow item;
    item.guid = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";
    ASSERT_TRUE(index->AddItem(item));
  }
  const std::string path = quarantine::IndexDatabasePath(folder);
  const std::string bytes = ReadFileBytes(Utf8Path(path));
  ASSERT_FALSE(bytes.empty());

  QuarantineBackup* store = nullptr;
  // One open first, so that the sanitizers' checks of the store's objects,
  // which need descriptors of their own, have run before the limit is low.
  ASSERT_EQ(quarantine::OpenQuarantineBackup(&store, folder), quarantine::kOpenOk);
  {
    base::StoreLockGuard guard(base::StoreLock());
    quarantine::CloseQuarantineBackup(store);
  }
  store = nullptr;
  int status = -1;
  {
    NoFreeDescriptor limit;
    ASSERT_TRUE(limit.ok());
    status = quarantine::OpenQuarantineBackup(&store, folder);
  }
  EXPECT_EQ(status, quarantine::kOpenIndexUnusable);
  EXPECT_EQ(store, nullptr);
  EXPECT_TRUE(ReadFileBytes(Utf8Path(path)) == bytes) << "the index was deleted or changed";

  // With descriptors back the same index opens with its item.
  ASSERT_EQ(quarantine::OpenQuarantineBackup(&store, folder), quarantine::kOpenOk);
  quarantine::QueryInfo query("SELECT count(*) FROM BackupItems;");
  EXPECT_TRUE(store->connection()->Execute(query));
  ASSERT_EQ(query.rows.size(), 1u);
  EXPECT_EQ((*query.rows[0])[0].Int64(), 1);
  base::StoreLockGuard guard(base::StoreLock());
  quarantine::CloseQuarantineBackup(store);
}

}  // namespace
