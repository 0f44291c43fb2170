// Restores that run while another thread keeps swapping a folder of the destination's path for a
// symbolic link to an outside folder and back: whatever the timing, nothing is ever written where
// the link points, and every file reported restored is in the real destination folder.
#include <fcntl.h>  // AT_FDCWD
#include <gtest/gtest.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>

#include "quarantine/backup/restore_files.h"
#include "quarantine/backup/restore_test_fixture.h"
#include "support/test_bytes.h"

namespace quarantine {
namespace {

using restore_testing::FileRowFields;
using restore_testing::kArchived;
using restore_testing::kLegacy;
using restore_testing::Listing;
using restore_testing::MakeFileRows;
using restore_testing::RecordingListener;
using restore_testing::RestoreFilesTest;
using testing_support::MixedBytes;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace fs = std::filesystem;

constexpr int kRounds = 50;
constexpr int kFilesPerKind = 20;  // per round: 50 rounds x 40 restores = 2000 restores

// Every regular file and folder below `folder`, as paths relative to it.
std::set<std::string> Tree(const fs::path& folder) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    entries.insert(fs::relative(entry.path(), folder).string());
  }
  return entries;
}

// Exchanges two names atomically, so that the path is at every moment either the folder or the
// link. (Moving the folder aside and the link in its place would leave moments with neither, in
// which a restore that makes its missing folders would make a new one.)
bool Exchange(const fs::path& a, const fs::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

class Swapper {
 public:
  Swapper(fs::path real, fs::path link) : real_(std::move(real)), link_(std::move(link)) {}

  void Swap() {
    if (Exchange(real_, link_)) swapped_ = !swapped_;
  }
  // Puts the folder back under its own name.
  void Restore() {
    if (swapped_) Swap();
  }

 private:
  fs::path real_;
  fs::path link_;
  bool swapped_ = false;
};

class RestoreLinkRaceTest : public RestoreFilesTest {
 protected:
  RestoreLinkRaceTest() {
    // root/up/dest is where files go. The links point to outside folders: "up" would lead to one
    // without a "dest" folder (a restore must not make one there), "dest" to an empty one.
    fs::create_directories(root_.path() / "up" / "dest");
    fs::create_directories(outside_.path() / "up");
    fs::create_directories(outside_.path() / "dest");
    fs::create_directory_symlink(outside_.path() / "up", root_.path() / "up-link");
    fs::create_directory_symlink(outside_.path() / "dest", root_.path() / "up" / "dest-link");
  }

  TempDir outside_;
};

TEST_F(RestoreLinkRaceTest, SwappedFoldersNeverLeadOutsideTheDestination) {
  const std::string folder = root_.Child("up/dest");
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<sample_store::LegacyBackupFile> streams;
  std::vector<FileRowFields> fields;
  for (int i = 0; i < kFilesPerKind; ++i) {
    files.emplace_back("C:\\d\\zip" + std::to_string(i) + ".bin", MixedBytes(3000 + i, i));
    streams.push_back({MixedBytes(5000 + i, 100 + i), false});
  }
  const std::string zip = Zip(files);
  const std::string bup = Bup(streams);
  // Each row's legacy stream is the one of its row position, so the legacy rows come first.
  for (int i = 0; i < kFilesPerKind; ++i) {
    fields.push_back({"C:\\d\\bup" + std::to_string(i) + ".bin", bup, kLegacy, i});
  }
  for (int i = 0; i < kFilesPerKind; ++i) fields.push_back({files[i].first, zip, kArchived, i});
  const FileRows rows = MakeFileRows(fields);

  if (!Exchange(root_.path() / "up", root_.path() / "up-link")) {
    GTEST_SKIP() << "this file system cannot exchange two names atomically (renameat2): "
                 << std::strerror(errno);
  }
  ASSERT_TRUE(Exchange(root_.path() / "up", root_.path() / "up-link"));
  Swapper upSwapper(root_.path() / "up", root_.path() / "up-link");
  std::uint64_t swaps = 0;
  std::uint32_t restoredInAll = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // The destination's own folder in odd rounds, the folder above it in even ones.
    Swapper destSwapper(root_.path() / "up" / "dest", root_.path() / "up" / "dest-link");
    Swapper& swapper = round % 2 == 0 ? upSwapper : destSwapper;
    std::atomic<bool> stop{false};
    std::thread racer([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        swapper.Swap();
        ++swaps;
      }
      swapper.Restore();
    });
    RecordingListener listener;
    std::uint32_t count = 0;
    RestoreFiles(&listener, rows, folder, count);
    stop = true;
    racer.join();

    // Only the outside folders' own layout is there, nothing that a restore wrote.
    ASSERT_TRUE(Tree(outside_.path()).size() == 2) << "outside holds: " << [&] {
      std::string all;
      for (const std::string& name : Tree(outside_.path())) all += name + " ";
      return all;
    }();
    // Every file reported restored is in the real folder, whole; nothing else is.
    std::set<std::string> reported;
    for (const RecordingListener::Call& call : listener.calls) {
      const std::string name = fs::path(call.path).filename().string();
      reported.insert(name);
      const std::size_t row = call.rowIndex;
      const std::string expected = row < static_cast<std::size_t>(kFilesPerKind)
                                       ? streams[row].bytes
                                       : files[row - kFilesPerKind].second;
      EXPECT_TRUE(ReadFileBytes(root_.path() / "up" / "dest" / name) == expected) << name;
    }
    EXPECT_EQ(count, listener.calls.size());
    EXPECT_EQ(Listing(root_.path() / "up" / "dest"), reported);
    restoredInAll += count;
    for (const auto& entry : fs::directory_iterator(root_.path() / "up" / "dest")) {
      fs::remove(entry.path());
    }
  }
  EXPECT_TRUE(fs::is_empty(outside_.path() / "up"));
  EXPECT_TRUE(fs::is_empty(outside_.path() / "dest"));
  std::cout << "rounds " << kRounds << ", restores " << kRounds * 2 * kFilesPerKind << ", restored "
            << restoredInAll << ", swaps " << swaps << "\n";
  // The race ran: swaps happened in every round and some restores got through between them.
  EXPECT_GT(swaps, static_cast<std::uint64_t>(kRounds));
  EXPECT_GT(restoredInAll, 0u);
}

}  // namespace
}  // namespace quarantine
