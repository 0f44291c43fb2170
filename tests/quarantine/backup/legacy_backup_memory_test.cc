// The out-of-memory paths of the settings text and the legacy backup, reached
// by making every allocation fail while a test says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "quarantine/backup/cfg_ball.h"
#include "quarantine/backup/legacy_backup.h"
#include "sample_store/legacy/legacy_backup_writer.h"
#include "support/temp_dir.h"

namespace {

bool allocationsFail = false;

// Every allocation fails from construction to destruction. Nothing that
// allocates (test assertions included) may run inside.
class NoMemory {
 public:
  NoMemory() { allocationsFail = true; }
  ~NoMemory() { allocationsFail = false; }
  NoMemory(const NoMemory&) = delete;
  NoMemory& operator=(const NoMemory&) = delete;
};

}  // namespace

// This test program's own operator new and delete over malloc and free; the
// other forms of the library are built on these. The deletes stay out of line:
// GCC 12, once it has inlined one into a caller, pairs the free() inside with
// the caller's call of operator new and reports a false mismatched-new-delete.
void* operator new(std::size_t size) {
  if (allocationsFail) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (allocationsFail) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

namespace quarantine {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;

std::u16string Text(CfgBall& ball) {
  std::u16string text(ball.GetText(nullptr, 0), u'\0');
  ball.GetText(text.data(), static_cast<std::uint32_t>(text.size()));
  return text;
}

TEST(CfgBallMemory, EditsThatNeedMemoryFailAndLeaveTheTextAsItWas) {
  CfgBallRef ball(CreateCfgBallImp(16));
  ASSERT_TRUE(ball);
  const std::string original = "[S]\nK=1\n";
  ASSERT_TRUE(ball->LoadUtf8(original.data(), static_cast<std::uint32_t>(original.size())));
  const std::u16string before = Text(*ball);
  const std::string bigger(100, 'x');
  const std::u16string longText(5000, u'y');  // beyond the capacity
  bool loaded = true, set = true, added = true, replaced = true;
  CfgBallIterator* sections = nullptr;
  CfgBallIterator* keys = nullptr;
  {
    NoMemory noMemory;
    loaded = ball->LoadUtf8(bigger.data(), static_cast<std::uint32_t>(bigger.size()));
    set = ball->SetText(longText.data(), static_cast<std::uint32_t>(longText.size()));
    added = ball->SetString(u"New", u"Key", u"value");
    replaced = ball->SetString(u"S", u"K", u"a value longer than any small buffer");
    sections = ball->EnumSections();
    keys = ball->EnumKeys(u"S");
  }
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(set);
  EXPECT_FALSE(added);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(sections, nullptr);
  EXPECT_EQ(keys, nullptr);
  EXPECT_EQ(Text(*ball), before);
  // With memory back, the same edits work.
  EXPECT_TRUE(ball->SetString(u"New", u"Key", u"value"));
  EXPECT_EQ(ball->GetValueLength(u"New", u"Key"), 6u);
}

TEST(CfgBallMemory, CreationFailsWithNull) {
  CfgBall* ball = reinterpret_cast<CfgBall*>(1);
  {
    NoMemory noMemory;
    ball = CreateCfgBallImp();
  }
  EXPECT_EQ(ball, nullptr);
}

class LegacyBackupMemoryTest : public testing::Test {
 protected:
  void SetUp() override {
    bup_ = dir_.Child("item.bup");
    std::string error;
    ASSERT_TRUE(sample_store::WriteLegacyBackupFile(
        bup_, sample_store::MakeLegacyBackupContents({{"contents", false}}), &error))
        << error;
  }

  TempDir dir_;
  std::string bup_;
};

TEST_F(LegacyBackupMemoryTest, OpenWithoutMemoryForTheDescriptionGives5) {
  LegacyBackup backup;
  std::uint32_t status = 0;
  {
    NoMemory noMemory;
    status = OpenLegacyBackup(backup, bup_);
  }
  EXPECT_EQ(status, kLegacyBackupOutOfMemory);
  EXPECT_FALSE(backup.details);
  EXPECT_FALSE(backup.storage);
  // Nothing was left holding the file.
  EXPECT_EQ(OpenLegacyBackup(backup, bup_), 0u);
}

TEST_F(LegacyBackupMemoryTest, RestoreWithoutMemoryForTheFoldersGives5) {
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, bup_), 0u);
  const std::string destination =
      (dir_.path() / "a folder with a long name" / "restored file.bin").string();
  std::uint32_t status = 0;
  {
    NoMemory noMemory;
    status = RestoreBackupStreamToFile(backup, "File_0", destination, false);
  }
  EXPECT_EQ(status, kLegacyBackupOutOfMemory);
  EXPECT_FALSE(std::filesystem::exists(destination));
  // With memory back the same restore works.
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, false), 0u);
  EXPECT_EQ(ReadFileBytes(destination), "contents");
}

}  // namespace
}  // namespace quarantine
