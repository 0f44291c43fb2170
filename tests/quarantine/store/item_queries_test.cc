// Reading items from real indexes: the listing, the per-item reads, the entry
// count, the archive path and the root key names.
#include "quarantine/store/item_queries.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "allocation_failure.h"
#include "base/store_lock.h"
#include "item_text.h"
#include "platform/locations.h"
#include "quarantine/store/archive_path.h"
#include "quarantine/store/item_listing.h"
#include "quarantine/store/registry_root.h"
#include "sample_store/index/sample_index.h"
#include "sample_store/index/sample_items.h"
#include "store_test_util.h"
#include "support/host_tools.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace {

using quarantine::kEntryCustomStream;
using quarantine::kEntryFile;
using quarantine::kEntryRegistryKey32;
using quarantine::kEntryRegistryKey64;
using quarantine::kEntryRegistryValue32;
using quarantine::kEntryRegistryValue64;
using quarantine::QuarantineBackup;
using quarantine::QuarItemList;
using sample_store::IndexLayout;
using sample_store::SampleIndex;
using testing_support::TempDir;

// The one identifier under which most fixtures write their rows. It is the lower-case form:
// ReadItemVersion does not find the same letters in upper case.
const std::string kGuid = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";

// A store opened on an index filled with `fill`, closed when done.
class OpenedStore {
 public:
  // The SampleIndex lives only in the inner block, so it is gone before OpenQuarantineBackup opens
  // the same folder. A failed ASSERT inside `fill` ends only the lambda, so the store is still
  // opened. If Create fails, the failure is recorded and the constructor returns with store_ still
  // null.
  explicit OpenedStore(const std::function<void(SampleIndex&)>& fill,
                       IndexLayout layout = IndexLayout::kCurrent) {
    folder_ = dir_.Child("Q");
    {
      auto index = SampleIndex::Create(folder_, layout);
      EXPECT_TRUE(index);
      if (!index) return;
      fill(*index);
    }
    // Only an index that already exists is expected here, so the open must report kOpenOk and
    // never a newly created index.
    EXPECT_EQ(quarantine::OpenQuarantineBackup(&store_, folder_), quarantine::kOpenOk);
  }
  // Closing happens while the process-wide store lock guard is held, the same way List and the
  // tests' FreeQuarItem loops take it.
  ~OpenedStore() {
    base::StoreLockGuard guard(base::StoreLock());
    quarantine::CloseQuarantineBackup(store_);
  }
  // Copying is deleted because the destructor closes store_, and two copies would close the same
  // store twice.
  OpenedStore(const OpenedStore&) = delete;
  OpenedStore& operator=(const OpenedStore&) = delete;

  QuarantineBackup* store() const { return store_; }
  // This dereferences the open store's connection, so it is meaningful only after the
  // constructor's open succeeded.
  quarantine::ISQLInterface& db() const { return *store_->connection(); }
  const std::string& folder() const { return folder_; }
  const TempDir& dir() const { return dir_; }

  // This holds the store lock for the whole listing and returns ListQuarItems' status, where 0
  // means a list was produced.
  int List(std::unique_ptr<QuarItemList>* list) const {
    base::StoreLockGuard guard(base::StoreLock());
    return quarantine::ListQuarItems(store_, list);
  }

 private:
  // Declared first, so the temporary directory exists before folder_ is taken from it and is
  // removed only after the store is closed.
  TempDir dir_;
  std::string folder_;
  // The pointer set by OpenQuarantineBackup and released only through CloseQuarantineBackup in the
  // destructor.
  QuarantineBackup* store_ = nullptr;
};

// Builds an item row with only the guid set; every other column keeps the row type's defaults.
sample_store::ItemRow ItemRow(const std::string& guid = kGuid) {
  sample_store::ItemRow row;
  row.guid = guid;
  return row;
}
// Builds a file row for one original path and its backup filename. Every file check below depends
// on the order in which these rows are added.
sample_store::FileRow FileRow(const std::string& path, const std::string& backup,
                              const std::string& guid = kGuid) {
  sample_store::FileRow row;
  row.guid = guid;
  row.originalPath = path;
  row.backupFilename = backup;
  return row;
}
sample_store::VersionRow VersionRow(const std::string& guid = kGuid) {
  sample_store::VersionRow row;
  row.guid = guid;
  return row;
}
// Builds a registry row that is always under kGuid. The cases below show the kind it produces: an
// empty `value` gives a key entry whose name ends in a backslash, a non-empty `value` gives a
// value entry, and a nonzero `is64` picks the 64-bit kind.
sample_store::RegistryRow RegistryRow(const std::string& root, const std::string& key,
                                      const std::string& value, std::int64_t is64) {
  sample_store::RegistryRow row;
  row.guid = kGuid;
  row.keyRoot = root;
  row.keyName = key;
  row.valueName = value;
  row.keyIs64Bit = is64;
  return row;
}

// The expected fallback backup path, folder/quarantine/<guid>.zip. It is built with the same
// JoinHostPath calls, so it matches MakeArchivePath for any folder.
std::string ArchiveOf(const std::string& folder, const std::string& guid) {
  return platform::JoinHostPath(platform::JoinHostPath(folder, "quarantine"), guid + ".zip");
}

// A trailing host separator is not doubled, so "Q" and "Q" + sep give the same path. Where the
// host separator is not '/', a trailing '/' is kept as plain text and the separator is added after
// it.
TEST(MakeArchivePathTest, JoinsTheFolderQuarantineAndTheIdentifier) {
  const std::string sep(1, platform::kHostPathSeparator);
  struct Case {
    std::string folder;
    std::string expected;
  };
  const Case cases[] = {
      {"Q", "Q" + sep + "quarantine" + sep + kGuid + ".zip"},
      {"Q" + sep, "Q" + sep + "quarantine" + sep + kGuid + ".zip"},
      {"Q/", "Q/quarantine" + sep + kGuid + ".zip"},
      {sep + "var" + sep + "q",
       sep + "var" + sep + "q" + sep + "quarantine" + sep + kGuid + ".zip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quarantine::MakeArchivePath(c.folder, kGuid), c.expected) << c.folder;
  }
}

// Only the exact short names match, in any letter case. The full name, a prefix, a trailing space
// and the empty string are all rejected.
TEST(RootKeyFromNameTest, KnowsTheFiveShortNamesInAnyCase) {
  struct Case {
    const char* name;
    bool known;
    std::uint32_t key;
  };
  const Case cases[] = {
      {"HKLM", true, quarantine::kHkeyLocalMachine},
      {"hklm", true, quarantine::kHkeyLocalMachine},
      {"HkCu", true, quarantine::kHkeyCurrentUser},
      {"HKCR", true, quarantine::kHkeyClassesRoot},
      {"hku", true, quarantine::kHkeyUsers},
      {"HKCC", true, quarantine::kHkeyCurrentConfig},
      {"HKEY_LOCAL_MACHINE", false, 0},
      {"HKL", false, 0},
      {"HKLM ", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // The key starts at a marker value, so a rejected name must leave the output untouched and a
    // known name must overwrite it.
    std::uint32_t key = 0x1234;
    EXPECT_EQ(quarantine::RootKeyFromName(c.name, &key), c.known) << c.name;
    EXPECT_EQ(key, c.known ? c.key : 0x1234u) << c.name;
  }
}

// Four planned sample items are written through WriteIndexRows, and the listing must give back
// every field of each one, in the order they were planned.
TEST(ListQuarItemsTest, SampleItemsListWithEveryRecord) {
  std::vector<sample_store::SampleItem> samples;
  OpenedStore opened([&samples](SampleIndex& index) {
    samples = sample_store::PlanSampleItems(index.folder(), 4);
    std::string error;
    // A failed ASSERT here ends only the fill lambda; the count check below is what notices rows
    // that are missing.
    ASSERT_TRUE(sample_store::WriteIndexRows(index, samples, &error)) << error;
  });
  std::unique_ptr<QuarItemList> list;
  ASSERT_EQ(opened.List(&list), 0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 4);
  for (int n = 0; n < 4; ++n) {
    const auto& sample = samples[static_cast<std::size_t>(n)];
    const quarantine::QuarItem& item = *list->items[static_cast<std::size_t>(n)];
    SCOPED_TRACE(sample.item.guid);
    EXPECT_EQ(quarantine::FormatItemId(item.id), sample.item.guid);
    EXPECT_EQ(quarantine::FormatCreationTime(item.creationTime), sample.item.creationTime);
    EXPECT_EQ(item.detectType, sample.item.detectType);
    EXPECT_EQ(item.virusType, sample.item.virusType);
    EXPECT_EQ(item.detectionName, sample.item.detectionName);
    // The sample keeps additionalInfo as text while the item holds raw bytes, so the text is
    // turned into a byte vector before comparing.
    const std::string& info = *sample.item.additionalInfo;
    EXPECT_EQ(item.additionalInfo, std::vector<std::uint8_t>(info.begin(), info.end()));
    // An item's backupPath is taken from the backupFilename of its first file row.
    EXPECT_EQ(item.backupPath, sample.files[0].row.backupFilename);

    // Each sample yields five entries in a fixed order: its two files, then its registry rows,
    // then its custom stream.
    ASSERT_EQ(item.entryCount(), 5u);
    const std::uint32_t kinds[] = {kEntryFile, kEntryFile, kEntryRegistryValue64,
                                   kEntryRegistryKey32, kEntryCustomStream};
    for (std::size_t e = 0; e < 5; ++e) EXPECT_EQ(item.entries[e]->kind, kinds[e]) << e;
    for (std::size_t f = 0; f < 2; ++f) {
      const auto& entry = *item.entries[f];
      const auto& row = sample.files[f].row;
      EXPECT_EQ(entry.name, row.originalPath);
      EXPECT_EQ(entry.rootKey, 0u);
      ASSERT_TRUE(entry.fileInfo);
      EXPECT_EQ(entry.fileInfo->fileSize, static_cast<std::uint64_t>(row.size));
      EXPECT_EQ(entry.fileInfo->createTime, static_cast<std::uint64_t>(row.createTime));
      EXPECT_EQ(entry.fileInfo->modifyTime, static_cast<std::uint64_t>(row.modifyTime));
      EXPECT_EQ(entry.fileInfo->accessTime, static_cast<std::uint64_t>(row.accessTime));
      EXPECT_EQ(entry.fileInfo->actorProcessName, row.actorProcessName);
      EXPECT_EQ(entry.fileInfo->isCreated, static_cast<std::uint32_t>(row.isCreated));
      // Every listed file entry must carry this same attribute value, whatever its row holds.
      EXPECT_EQ(entry.fileInfo->fileAttribute, 32u);
    }
    // A registry value entry is named keyName + "\\" + valueName. A key entry with an empty value
    // name keeps just the trailing backslash, as entry 3 shows.
    EXPECT_EQ(item.entries[2]->name, sample.registry[0].keyName + "\\Start");
    EXPECT_EQ(item.entries[2]->rootKey, quarantine::kHkeyLocalMachine);
    EXPECT_EQ(item.entries[3]->name, sample.registry[1].keyName + "\\");
    EXPECT_EQ(item.entries[3]->rootKey, quarantine::kHkeyCurrentUser);
    // A custom stream entry carries the stream's name, with no root key and no file info.
    EXPECT_EQ(item.entries[4]->name, "SampleStream");
    EXPECT_EQ(item.entries[4]->rootKey, 0u);
    EXPECT_FALSE(item.entries[4]->fileInfo);

    ASSERT_TRUE(item.version);
    // The planned versions count up with the sample. For example, n = 2 expects itemId 3, minor 2
    // and creationDate 1600000002.
    EXPECT_EQ(item.version->itemId, static_cast<std::uint32_t>(n + 1));
    EXPECT_EQ(item.version->major, 1u);
    EXPECT_EQ(item.version->minor, static_cast<std::uint32_t>(n));
    EXPECT_EQ(item.version->creationDate, static_cast<std::uint64_t>(1600000000 + n));
    EXPECT_EQ(item.version->additional, "");
  }
  // Each item is moved out for freeing while the store lock is held, which leaves null pointers
  // behind in list->items.
  base::StoreLockGuard guard(base::StoreLock());
  for (auto& item : list->items) quarantine::FreeQuarItem(std::move(item));
}

// The file entries of a listed item in the order the sqlite3 shell's own run
// of the item's file statement gives them.
TEST(ListQuarItemsTest, FileOrderIsTheShellsForTheSameStatement) {
  // The test is skipped when the host has no sqlite3 shell to compare against.
  SKIP_WITHOUT_HOST_TOOL("sqlite3");
  OpenedStore opened([](SampleIndex& index) {
    ASSERT_TRUE(index.AddItem(ItemRow()));
    ASSERT_TRUE(index.AddVersion(VersionRow()));
    // The values mix SQLite storage classes: integer, text, NULL, real, blob and a negative
    // number. The expected literal follows SQLite's value order: NULL (f2), then numbers by value
    // (-4, 1.5, then 2, 2, 2.0 in insert order), then text (f1), then blob (f5).
    const char* indexes[] = {"2", "'1'", "NULL", "2", "1.5", "X'01'", "-4", "2.0"};
    int n = 0;
    for (const char* itemIndex : indexes) {
      ASSERT_TRUE(
          index.Execute("INSERT INTO BackupFiles (guid, itemIndex, originalPath) VALUES ('" +
                        kGuid + "', " + itemIndex + ", 'C:\\f" + std::to_string(n++) + ".exe');"));
    }
  });
  std::unique_ptr<QuarItemList> list;
  ASSERT_EQ(opened.List(&list), 0);
  std::string listed;
  // Each name ends with a newline so the result matches the shell, which prints one row per line.
  for (const auto& entry : list->items[0]->entries) listed += entry->name + "\n";
  // The same statement, run by the sqlite3 shell directly on the index file at IndexDatabasePath.
  const std::string shell =
      store_testing::ShellQuery(opened.dir(), quarantine::IndexDatabasePath(opened.folder()),
                                "SELECT originalPath FROM BackupFiles WHERE guid='" + kGuid + "';");
  EXPECT_EQ(listed, shell);
  EXPECT_EQ(listed,
            "C:\\f2.exe\nC:\\f6.exe\nC:\\f4.exe\nC:\\f0.exe\nC:\\f3.exe\nC:\\f7.exe\n"
            "C:\\f1.exe\nC:\\f5.exe\n");
}

// An index with no items still succeeds and gives a non-null, empty list, not a null one.
TEST(ListQuarItemsTest, EmptyIndexGivesAnEmptyList) {
  OpenedStore opened([](SampleIndex&) {});
  std::unique_ptr<QuarItemList> list;
  ASSERT_EQ(opened.List(&list), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 0);
}

// One item's rows, and what its listed record holds.
struct ItemCase {
  // The name is used for the trace, and the loop also uses its prefix to pick the checks that need
  // the whole list.
  const char* name;
  std::function<void(SampleIndex&)> fill;
  // The status expected from the listing. Any status other than 0 must also leave the list null.
  int status;
  // This runs on each listed item when it is set. It gets the folder so archive paths can be
  // rebuilt.
  std::function<void(const quarantine::QuarItem&, const std::string& folder)> check;
};

TEST(ListQuarItemsTest, ItemEdgeCases) {
  const ItemCase cases[] = {
      {"files and version only",
       [](SampleIndex& index) {
         ASSERT_TRUE(index.AddItem(ItemRow()));
         ASSERT_TRUE(index.AddFile(FileRow("C:\\a.exe", "C:\\Q\\first.bup")));
         ASSERT_TRUE(index.AddFile(FileRow("C:\\b.exe", "C:\\Q\\second.bup")));
         ASSERT_TRUE(index.AddVersion(VersionRow()));
       },
       0,
       [](const quarantine::QuarItem& item, const std::string&) {
         // Two file rows give two file entries in insert order, and the backup path comes from the
         // first of them.
         ASSERT_EQ(item.entryCount(), 2u);
         EXPECT_EQ(item.entries[0]->kind, kEntryFile);
         EXPECT_EQ(item.entries[1]->name, "C:\\b.exe");
         EXPECT_EQ(item.backupPath, "C:\\Q\\first.bup");
       }},
      {"no file row: the archive path",
       [](SampleIndex& index) {
         ASSERT_TRUE(index.AddItem(ItemRow()));
         ASSERT_TRUE(index.AddVersion(VersionRow()));
       },
       0,
       [](const quarantine::QuarItem& item, const std::string& folder) {
         // With no file row at all, the backup path falls back to folder/quarantine/<guid>.zip.
         EXPECT_EQ(item.entryCount(), 0u);
         EXPECT_EQ(item.backupPath, ArchiveOf(folder, kGuid));
       }},
      {"an empty first backupFilename: the archive path",
       [](SampleIndex& index) {
         ASSERT_TRUE(index.AddItem(ItemRow()));
         ASSERT_TRUE(index.AddFile(FileRow("C:\\a.exe", "")));
         ASSERT_TRUE(index.AddFile(FileRow("C:\\b.exe", "C:\\Q\\second.bup")));
         ASSERT_TRUE(index.AddVersion(VersionRow()));
       },
       0,
       [](const quarantine::QuarItem& item, const std::string& folder) {
         // An empty first backupFilename also falls back to the archive path, even though the
         // second row has a filename. Only the first row's filename is used.
         EXPECT_EQ(item.entryCount(), 2u);
         EXPECT_EQ(item.backupPath, ArchiveOf(folder, kGuid));
       }},
      {"registry kinds, names and root keys",
       [](SampleIndex& index) {
         ASSERT_TRUE(index.AddItem(ItemRow()));
         ASSERT_TRUE(index.AddRegistry(RegistryRow("HKLM", "Software\\Foo", "", 0)));
         ASSERT_TRUE(index.AddRegistry(RegistryRow("hklm", "Software\\Bar", "Run", 0)));
         ASSERT_TRUE(index.AddRegistry(RegistryRow("HKCC", "Software\\Baz", "", 1)));
         ASSERT_TRUE(index.AddRegistry(RegistryRow("hkU", "S-1-5\\Qux", "Value", 1)));
         ASSERT_TRUE(index.AddVersion(VersionRow()));
       },
       0,
       [](const quarantine::QuarItem& item, const std::string&) {
         // Each kind follows from the value name and is64. ("", 0) gives Key32, ("Run", 0) gives
         // Value32, ("", 1) gives Key64 and ("Value", 1) gives Value64. Root names match in any
         // letter case.
         ASSERT_EQ(item.entryCount(), 4u);
         EXPECT_EQ(item.entries[0]->kind, kEntryRegistryKey32);
         EXPECT_EQ(item.entries[0]->rootKey, quarantine::kHkeyLocalMachine);
         EXPECT_EQ(item.entries[0]->name, "Software\\Foo\\");
         EXPECT_EQ(item.entries[1]->kind, kEntryRegistryValue32);
         EXPECT_EQ(item.entries[1]->rootKey, quarantine::kHkeyLocalMachine);
         EXPECT_EQ(item.entries[1]->name, "Software\\Bar\\Run");
         EXPECT_EQ(item.entries[2]->kind, kEntryRegistryKey64);
         EXPECT_EQ(item.entries[2]->rootKey, quarantine::kHkeyCurrentConfig);
         EXPECT_EQ(item.entries[3]->kind, kEntryRegistryValue64);
         EXPECT_EQ(item.entries[3]->rootKey, quarantine::kHkeyUsers);
         EXPECT_EQ(item.entries[3]->name, "S-1-5\\Qux\\Value");
       }},
      {"detection names of 259 and 260 units, creationdate above 32 bits",
       [](SampleIndex& index) {
         // Two item rows share kGuid. The 259-unit name is kept, while the 260-unit name comes
         // back absent (checked below).
         auto first = ItemRow();
         first.detectionName = std::string(259, 'd');
         ASSERT_TRUE(index.AddItem(first));
         auto second = ItemRow();
         second.detectionName = std::string(260, 'd');
         ASSERT_TRUE(index.AddItem(second));
         auto version = VersionRow();
         // The value 4294967301 (2^32 + 5) is read back as 5, so only the low 32 bits survive.
         version.creationdate = (std::int64_t{1} << 32) + 5;
         ASSERT_TRUE(index.AddVersion(version));
       },
       0, nullptr},
      {"rows of one item twice",
       [](SampleIndex& index) {
         // Every row is written twice. This gives two listed items, and each item holds both
         // copies of every entry: 2 files + 2 registry values + 2 streams = 6.
         for (int copy = 0; copy < 2; ++copy) {
           ASSERT_TRUE(index.AddItem(ItemRow()));
           ASSERT_TRUE(index.AddFile(FileRow("C:\\a.exe", "C:\\Q\\a.bup")));
           ASSERT_TRUE(index.AddRegistry(RegistryRow("HKLM", "K", "v", 0)));
           ASSERT_TRUE(index.AddCustomStream({kGuid, "bytes", "S"}));
           ASSERT_TRUE(index.AddVersion(VersionRow()));
         }
       },
       0,
       [](const quarantine::QuarItem& item, const std::string&) {
         ASSERT_EQ(item.entryCount(), 6u);
         const std::uint32_t kinds[] = {
             kEntryFile,         kEntryFile,        kEntryRegistryValue32, kEntryRegistryValue32,
             kEntryCustomStream, kEntryCustomStream};
         for (std::size_t e = 0; e < 6; ++e) EXPECT_EQ(item.entries[e]->kind, kinds[e]) << e;
       }},
      {"no version row",
       [](SampleIndex& index) {
         // With no version row, the whole listing fails with kStoreNotFound instead of skipping
         // the item.
         ASSERT_TRUE(index.AddItem(ItemRow()));
         ASSERT_TRUE(index.AddFile(FileRow("C:\\a.exe", "C:\\Q\\a.bup")));
       },
       quarantine::kStoreNotFound, nullptr},
      {"a full root key name",
       [](SampleIndex& index) {
         ASSERT_TRUE(index.AddItem(ItemRow()));
         ASSERT_TRUE(index.AddRegistry(RegistryRow("HKLM", "Ok", "", 0)));
         // One unusable root name fails the whole listing with kStoreQueryFailed, even though the
         // row before it is valid.
         ASSERT_TRUE(index.AddRegistry(RegistryRow("HKEY_LOCAL_MACHINE", "Software\\Foo", "", 0)));
         ASSERT_TRUE(index.AddVersion(VersionRow()));
       },
       quarantine::kStoreQueryFailed, nullptr},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own fresh temporary folder and store, so rows never carry over from one
    // case to the next.
    OpenedStore opened(c.fill);
    std::unique_ptr<QuarItemList> list;
    ASSERT_EQ(opened.List(&list), c.status);
    // A failed listing must hand back no list at all, not a partial one.
    if (c.status != 0) {
      EXPECT_EQ(list, nullptr);
      continue;
    }
    ASSERT_NE(list, nullptr);
    // Every listed item must carry kGuid and a version, whichever case produced it.
    for (const auto& item : list->items) {
      EXPECT_EQ(quarantine::FormatItemId(item->id), kGuid);
      ASSERT_TRUE(item->version);
      if (c.check) c.check(*item, opened.folder());
    }
    // These cases need checks across the whole list rather than per item, so they are matched by
    // their name prefix.
    if (std::string(c.name).starts_with("detection names")) {
      ASSERT_EQ(list->count(), 2);
      EXPECT_EQ(list->items[0]->detectionName, std::string(259, 'd'));
      EXPECT_EQ(list->items[1]->detectionName, std::nullopt);
      EXPECT_EQ(list->items[0]->version->creationDate, 5u);
    }
    if (std::string(c.name).starts_with("rows of one item twice")) {
      EXPECT_EQ(list->count(), 2);
    }
  }
}

// The fixture captures log output and provides LoggedMessages and LogBytes for the checks below.
class InvalidRootKeyLogTest : public testing_support::LogFixture {};

TEST_F(InvalidRootKeyLogTest, ListingLogsTheItemOnce) {
  OpenedStore opened([](SampleIndex& index) {
    ASSERT_TRUE(index.AddItem(ItemRow()));
    ASSERT_TRUE(index.AddRegistry(RegistryRow("HKEY_LOCAL_MACHINE", "A", "", 0)));
    ASSERT_TRUE(index.AddRegistry(RegistryRow("Bad", "B", "", 0)));
    ASSERT_TRUE(index.AddVersion(VersionRow()));
  });
  std::unique_ptr<QuarItemList> list;
  // Both registry rows have root names that are not accepted, so the listing fails.
  ASSERT_EQ(opened.List(&list), quarantine::kStoreQueryFailed);
  const std::string message = "PopulateRegistryEntriesForGUID : Invalid HKEY in " + kGuid + ".\n";
  // Once, on a stamped line of its own whose line break is CR LF like the line's end.
  const std::vector<std::string> messages = LoggedMessages();
  // The message appears exactly once even though two rows are unusable.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), message), 1) << LogBytes();
  // The raw bytes show that the message's own "\n" also became CR LF, so the message ends in two
  // CR LF pairs.
  EXPECT_NE(LogBytes().find(" Invalid HKEY in " + kGuid + ".\r\n\r\n"), std::string::npos);

  // The item's own read logs the same line and gives the same status.
  quarantine::QuarItem item;
  // A bare item with only its id, used to run the registry read on its own.
  item.id = quarantine::ParseItemId(kGuid);
  EXPECT_EQ(quarantine::PopulateRegistryEntriesForGUID(opened.store(), &item, &item.backupPath),
            quarantine::kStoreQueryFailed);
  // The failed registry read adds no entries to the item.
  EXPECT_EQ(item.entryCount(), 0u);
  const std::vector<std::string> after = LoggedMessages();
  EXPECT_EQ(std::count(after.begin(), after.end(), message), 2) << LogBytes();
}

// A QuarantineBackup built directly has no connection. A null store gives the same status, and in
// both cases a list passed in non-null is reset to null.
TEST(ListQuarItemsTest, StoreWithoutConnectionOrPlaceForTheList) {
  QuarantineBackup bare("Q");
  std::unique_ptr<QuarItemList> list = std::make_unique<QuarItemList>();
  EXPECT_EQ(quarantine::ListQuarItems(&bare, &list), quarantine::kStoreNoConnection);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(quarantine::ListQuarItems(nullptr, &list), quarantine::kStoreNoConnection);
  OpenedStore opened([](SampleIndex&) {});
  // A null place for the list is rejected as a bad argument, even on an open store.
  EXPECT_EQ(quarantine::ListQuarItems(opened.store(), nullptr), quarantine::kStoreBadArgument);
}

// Missing BackupFiles or BackupVersions fails the whole listing. Missing registry or stream tables
// only drops those entries: 1 file + 1 stream, or 1 file + 1 registry key, gives 2.
TEST(ListQuarItemsTest, QueriesThatFailGiveTheirStatusOrNoEntries) {
  struct Case {
    const char* drop;
    int status;
    std::size_t entries;  // of the one item, when listed
  };
  const Case cases[] = {
      {"DROP TABLE BackupFiles;", quarantine::kStoreQueryFailed, 0},
      {"DROP TABLE BackupRegistry;", 0, 2},  // the file and the stream
      {"DROP TABLE BackupCustomStream;", 0, 2},
      {"DROP TABLE BackupVersions;", quarantine::kStoreQueryFailed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    OpenedStore opened([](SampleIndex& index) {
      ASSERT_TRUE(index.AddItem(ItemRow()));
      ASSERT_TRUE(index.AddFile(FileRow("C:\\a.exe", "C:\\Q\\a.bup")));
      ASSERT_TRUE(index.AddRegistry(RegistryRow("HKLM", "K", "", 0)));
      ASSERT_TRUE(index.AddCustomStream({kGuid, "bytes", "S"}));
      ASSERT_TRUE(index.AddVersion(VersionRow()));
    });
    // The table is dropped through the open connection, after the open has already succeeded with
    // it present.
    ASSERT_TRUE(opened.db().Execute(c.drop));
    std::unique_ptr<QuarItemList> list;
    ASSERT_EQ(opened.List(&list), c.status);
    if (c.status == 0) {
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->count(), 1);
      EXPECT_EQ(list->items[0]->entryCount(), c.entries);
    } else {
      EXPECT_EQ(list, nullptr);
    }
  }
}

TEST(ListQuarItemsTest, NoMemoryForAnItemGivesFiveAndNoList) {
  OpenedStore opened([](SampleIndex& index) {
    for (int n = 0; n < 3; ++n) {
      const std::string guid = sample_store::SampleGuid(n);
      ASSERT_TRUE(index.AddItem(ItemRow(guid)));
      ASSERT_TRUE(index.AddFile(FileRow("C:\\a.exe", "C:\\Q\\a.bup", guid)));
      ASSERT_TRUE(index.AddVersion(VersionRow(guid)));
    }
  });
  // The failure is armed in turn for the size of an item, a file info and a list, so that each
  // kind of record's allocation fails.
  for (const std::size_t size : {sizeof(quarantine::QuarItem), sizeof(quarantine::QuarFileInfo),
                                 sizeof(quarantine::QuarItemList)}) {
    std::unique_ptr<QuarItemList> list = std::make_unique<QuarItemList>();
    {
      // Allocations of `size` are made to fail while this scope lasts. The pending count of 0
      // afterwards shows the armed failure was used by the listing.
      store_testing::ScopedAllocationFailure fail(size, 1);
      EXPECT_EQ(opened.List(&list), quarantine::kStoreOutOfMemory) << size;
      EXPECT_EQ(store_testing::PendingAllocationFailures(), 0) << size;
    }
    // The list that was passed in non-null is reset to null on the out-of-memory status.
    EXPECT_EQ(list, nullptr);
  }
  // Nothing was left half-done: the listing works again.
  std::unique_ptr<QuarItemList> list;
  // After the failures, a normal listing still gives all three items.
  ASSERT_EQ(opened.List(&list), 0);
  EXPECT_EQ(list->count(), 3);
}

// The row with itemid 7 is added first, yet the default row is read first. After that row is
// deleted, the remaining row's fields are read back, with creationdate 2^32 + 5 coming back as 5.
TEST(ItemReadsTest, VersionStatuses) {
  OpenedStore opened([](SampleIndex& index) {
    auto first = VersionRow();
    first.itemid = 7;
    first.major = 3;
    first.minor = 4;
    first.creationdate = (std::int64_t{1} << 32) + 5;
    first.additional = "more";
    ASSERT_TRUE(index.AddVersion(first));
    ASSERT_TRUE(index.AddVersion(VersionRow()));
  });
  std::unique_ptr<quarantine::QuarVersionInfo> version;
  ASSERT_EQ(quarantine::ReadItemVersion(opened.store(), kGuid, &version), 0);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->itemId, 1u);  // the first row in the index's order
  EXPECT_EQ(version->major, 1u);

  ASSERT_TRUE(opened.db().Execute("DELETE FROM BackupVersions WHERE itemid = 1;"));
  ASSERT_EQ(quarantine::ReadItemVersion(opened.store(), kGuid, &version), 0);
  EXPECT_EQ(version->itemId, 7u);
  EXPECT_EQ(version->major, 3u);
  EXPECT_EQ(version->minor, 4u);
  EXPECT_EQ(version->creationDate, 5u);
  EXPECT_EQ(version->additional, "more");

  struct Case {
    QuarantineBackup* store;
    std::string text;
    int status;
  };
  QuarantineBackup bare("Q");
  // No connection, an empty identifier text, an unknown identifier, and the identifier in upper
  // case. The text is matched exactly as given, so letter case matters.
  const Case cases[] = {
      {&bare, kGuid, quarantine::kStoreNoConnection},
      {nullptr, kGuid, quarantine::kStoreNoConnection},
      {opened.store(), "", quarantine::kStoreBadArgument},
      {opened.store(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", quarantine::kStoreNotFound},
      {opened.store(), "6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F2A3B4", quarantine::kStoreNotFound},
  };
  for (const Case& c : cases) {
    // The output is made non-null before each call, so the check shows that each failing read
    // clears it.
    version = std::make_unique<quarantine::QuarVersionInfo>();
    EXPECT_EQ(quarantine::ReadItemVersion(c.store, c.text, &version), c.status) << c.text;
    EXPECT_EQ(version, nullptr) << c.text;
  }
  EXPECT_EQ(quarantine::ReadItemVersion(opened.store(), kGuid, nullptr),
            quarantine::kStoreBadArgument);
  // Once the table is gone, the read fails with kStoreQueryFailed instead of kStoreNotFound.
  ASSERT_TRUE(opened.db().Execute("DROP TABLE BackupVersions;"));
  EXPECT_EQ(quarantine::ReadItemVersion(opened.store(), kGuid, &version),
            quarantine::kStoreQueryFailed);
}

// Only a file row exists, with no item row, and ReadItemFiles still finds it by guid. Each of the
// three reads rejects a store with no connection and a null item, path or output.
TEST(ItemReadsTest, MissingStoreOrItemAndFailedFileQuery) {
  OpenedStore opened(
      [](SampleIndex& index) { ASSERT_TRUE(index.AddFile(FileRow("C:\\a.exe", "C:\\Q\\a.bup"))); });
  QuarantineBackup bare("Q");
  quarantine::QuarItem item;
  item.id = quarantine::ParseItemId(kGuid);
  std::optional<std::string> path;
  EXPECT_EQ(quarantine::ReadItemFiles(&bare, &item, &path), quarantine::kStoreNoConnection);
  EXPECT_EQ(quarantine::ReadItemFiles(opened.store(), nullptr, &path),
            quarantine::kStoreBadArgument);
  EXPECT_EQ(quarantine::ReadItemFiles(opened.store(), &item, nullptr),
            quarantine::kStoreBadArgument);
  EXPECT_EQ(quarantine::PopulateRegistryEntriesForGUID(&bare, &item, &path),
            quarantine::kStoreNoConnection);
  EXPECT_EQ(quarantine::PopulateRegistryEntriesForGUID(opened.store(), &item, nullptr),
            quarantine::kStoreBadArgument);
  EXPECT_EQ(quarantine::ReadItemCustomStreams(&bare, &item), quarantine::kStoreNoConnection);
  EXPECT_EQ(quarantine::ReadItemCustomStreams(opened.store(), nullptr),
            quarantine::kStoreBadArgument);

  // The one file row gives one entry, and the path is set to that row's backupFilename.
  ASSERT_EQ(quarantine::ReadItemFiles(opened.store(), &item, &path), 0);
  EXPECT_EQ(item.entryCount(), 1u);
  EXPECT_EQ(path, "C:\\Q\\a.bup");
  // The registry read keeps a backupPath it is given.
  EXPECT_EQ(quarantine::PopulateRegistryEntriesForGUID(opened.store(), &item, &path), 0);
  EXPECT_EQ(path, "C:\\Q\\a.bup");
  ASSERT_TRUE(opened.db().Execute("DROP TABLE BackupFiles;"));
  // With the files table dropped, the same read now gives kStoreQueryFailed.
  EXPECT_EQ(quarantine::ReadItemFiles(opened.store(), &item, &path), quarantine::kStoreQueryFailed);
}

TEST(CountItemEntriesTest, FilesPlusRegistryRows) {
  OpenedStore opened([](SampleIndex& index) {
    ASSERT_TRUE(index.AddFile(FileRow("C:\\a.exe", "C:\\Q\\a.bup")));
    ASSERT_TRUE(index.AddFile(FileRow("C:\\b.exe", "C:\\Q\\a.bup")));
    ASSERT_TRUE(index.AddRegistry(RegistryRow("HKLM", "K", "", 0)));
    ASSERT_TRUE(index.AddCustomStream({kGuid, "bytes", "not counted"}));
  });
  const auto id = quarantine::ParseItemId(kGuid);
  // The count is 2 file rows + 1 registry row = 3. The custom stream row is not counted.
  EXPECT_EQ(quarantine::CountItemEntries(opened.store(), id), 3u);
  // A default-constructed id matches no rows and gives 0.
  EXPECT_EQ(quarantine::CountItemEntries(opened.store(), quarantine::QuarItemId{}), 0u);
  QuarantineBackup bare("Q");
  // A store with no connection gives a count of 0, not an error status.
  EXPECT_EQ(quarantine::CountItemEntries(&bare, id), 0u);
  ASSERT_TRUE(opened.db().Execute("DROP TABLE BackupFiles;"));
  EXPECT_EQ(quarantine::CountItemEntries(opened.store(), id), 1u);  // the failed query counts 0
}

}  // namespace
