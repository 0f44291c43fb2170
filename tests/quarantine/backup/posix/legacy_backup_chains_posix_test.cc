// Legacy backups whose compound-file structure was damaged on purpose: sector chains that loop,
// a directory that loops or claims to be huge, streams that claim gigabytes. Each restore ends
// (no endless loop, no crash), restores a file only with its stream's own bytes and reports the
// damage through its status. Linux only: these are libgsf's reading rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "quarantine/backup/legacy_backup.h"
#include "quarantine/backup/restore_files.h"
#include "quarantine/backup/restore_test_fixture.h"
#include "support/test_bytes.h"

namespace quarantine {
namespace {

using restore_testing::kLegacy;
using restore_testing::Listing;
using restore_testing::MakeFileRows;
using restore_testing::RestoreFilesTest;
using testing_support::MixedBytes;
using testing_support::ReadFileBytes;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::size_t kLargeStream = 20000;  // kept in the big sectors
constexpr std::size_t kSmallStream = 700;    // kept in the mini stream

// Reads and changes the structures of a compound file in memory.
class CompoundBytes {
 public:
  explicit CompoundBytes(std::string bytes) : bytes_(std::move(bytes)) {}

  std::uint32_t U32(std::size_t at) const {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
      value = (value << 8) | static_cast<std::uint8_t>(bytes_.at(at + i));
    return value;
  }
  void SetU32(std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
  }

  std::size_t SectorSize() const { return std::size_t{1} << U32(0x1E) % 65536; }
  std::size_t SectorAt(std::uint32_t sector) const { return (sector + 1) * SectorSize(); }
  // Where the FAT entry of `sector` is (the FAT's first 109 sectors are listed in the header).
  std::size_t FatEntryAt(std::uint32_t sector) const {
    const std::size_t perSector = SectorSize() / 4;
    const std::uint32_t fatSector = U32(0x4C + 4 * (sector / perSector));
    return SectorAt(fatSector) + 4 * (sector % perSector);
  }
  std::uint32_t FirstDirectorySector() const { return U32(0x30); }
  // The directory entry named `name` (ASCII) in the first directory sector.
  std::size_t EntryAt(const std::string& name) const {
    const std::size_t directory = SectorAt(FirstDirectorySector());
    for (std::size_t entry = directory; entry < directory + SectorSize(); entry += 128) {
      std::string stored;
      for (std::size_t i = 0; i + 2 < U32(entry + 0x40) % 65536; i += 2)
        stored += bytes_[entry + i];
      if (stored == name) return entry;
    }
    ADD_FAILURE() << "no directory entry " << name;
    return directory;
  }
  std::uint32_t StartOf(const std::string& name) const { return U32(EntryAt(name) + 0x74); }
  // Where the mini FAT entry of mini sector `sector` is (the mini FAT's first sector only).
  std::size_t MiniFatEntryAt(std::uint32_t sector) const {
    return SectorAt(U32(0x3C)) + 4 * sector;
  }

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

struct Damage {
  const char* what;
  std::function<void(CompoundBytes&)> apply;
};

std::vector<Damage> Damages() {
  return {
      {"a large stream's chain loops onto itself",
       [](CompoundBytes& c) {
         const std::uint32_t start = c.StartOf("File_0");
         c.SetU32(c.FatEntryAt(start), start);
       }},
      {"a large stream's chain loops back to its start later",
       [](CompoundBytes& c) {
         const std::uint32_t start = c.StartOf("File_0");
         const std::uint32_t second = c.U32(c.FatEntryAt(start));
         c.SetU32(c.FatEntryAt(second), start);
       }},
      {"a large stream claims 4 GiB",
       [](CompoundBytes& c) { c.SetU32(c.EntryAt("File_0") + 0x78, 0xFFFFFFF0); }},
      {"a small stream's mini chain loops onto itself",
       [](CompoundBytes& c) {
         const std::uint32_t start = c.StartOf("File_1");
         c.SetU32(c.MiniFatEntryAt(start), start);
       }},
      {"a small stream claims just under the mini stream cutoff with a short chain",
       [](CompoundBytes& c) { c.SetU32(c.EntryAt("File_1") + 0x78, 4095); }},
      {"the description's mini chain loops",
       [](CompoundBytes& c) {
         const std::uint32_t start = c.StartOf("Details");
         c.SetU32(c.MiniFatEntryAt(start), start);
       }},
      {"the directory's chain loops onto itself",
       [](CompoundBytes& c) {
         const std::uint32_t first = c.FirstDirectorySector();
         c.SetU32(c.FatEntryAt(first), first);
       }},
      {"the mini stream's chain loops onto itself",
       [](CompoundBytes& c) {
         const std::uint32_t start = c.U32(c.EntryAt("Root Entry") + 0x74);
         c.SetU32(c.FatEntryAt(start), start);
       }},
      {"the header claims two billion FAT sectors",
       [](CompoundBytes& c) { c.SetU32(0x2C, 0x7FFFFFFF); }},
      {"the header claims two billion directory sectors",
       [](CompoundBytes& c) { c.SetU32(0x28, 0x7FFFFFFF); }},
      {"the root's child points at itself",
       [](CompoundBytes& c) {
         const std::size_t root = c.EntryAt("Root Entry");
         c.SetU32(root + 0x4C, 0);
       }},
      {"a directory entry's siblings point at each other",
       [](CompoundBytes& c) {
         const std::size_t entry = c.EntryAt("File_0");
         const std::uint32_t index =
             static_cast<std::uint32_t>((entry - c.SectorAt(c.FirstDirectorySector())) / 128);
         c.SetU32(entry + 0x44, index);
         c.SetU32(entry + 0x48, index);
       }},
      {"the directory's chain ends at once with the end mark as its start",
       [](CompoundBytes& c) { c.SetU32(0x30, kEndOfChain); }},
  };
}

class LegacyBackupChainsTest : public RestoreFilesTest {};

TEST_F(LegacyBackupChainsTest, DamagedChainsEndWithAStatusAndNeverWrongBytes) {
  const std::string large = MixedBytes(kLargeStream, 7);
  const std::string small = MixedBytes(kSmallStream, 8);
  const std::string intact = ReadFileBytes(Utf8Path(Bup({{large, false}, {small, false}})));
  {
    // The fixture as written has the layout the damages assume.
    CompoundBytes c(intact);
    ASSERT_EQ(c.SectorSize(), 512u);
    ASSERT_EQ(c.U32(c.FatEntryAt(c.FirstDirectorySector())), kEndOfChain);
    ASSERT_EQ(c.U32(c.EntryAt("File_0") + 0x78), kLargeStream);
    ASSERT_EQ(c.U32(c.EntryAt("File_1") + 0x78), kSmallStream);
  }
  for (const Damage& damage : Damages()) {
    SCOPED_TRACE(damage.what);
    SetUp();
    for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(dest()))) {
      std::filesystem::remove(entry.path());
    }
    CompoundBytes damaged(intact);
    damage.apply(damaged);
    ASSERT_NE(damaged.bytes(), intact);
    const std::string bup = store_.Child("damaged.bup");
    WriteFileBytes(Utf8Path(bup), damaged.bytes());
    std::uint32_t count = 0;
    const FileRows rows = MakeFileRows(
        {{"C:\\d\\large.bin", bup, kLegacy, 0}, {"C:\\d\\small.bin", bup, kLegacy, 1}});
    const std::uint32_t status = RestoreFiles(nullptr, rows, dest(), count);
    EXPECT_TRUE(status == 0 || status == kLegacyBackupStreamFailed ||
                status == kLegacyBackupOpenFailed)
        << status;
    EXPECT_EQ(Listing(Utf8Path(dest())).size(), count);
    // What came back is the stream's own bytes, never a part or a repetition of them.
    for (const std::string& name : Listing(Utf8Path(dest()))) {
      EXPECT_TRUE(ReadFileBytes(Utf8Path(At(name))) == (name == "large.bin" ? large : small))
          << name;
    }
    const std::vector<std::string> log = LoggedMessages();
    EXPECT_EQ(log.back(), "QuarManager::RestoreFiles : EXIT, retval : " + std::to_string(status));
    std::cout << damage.what << ": status " << status << ", restored " << count << "\n";
  }
}

}  // namespace
}  // namespace quarantine
