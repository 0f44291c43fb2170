// The whole way from a quarantine store to the metadata of its files, on a store that independent
// tools made (python3's sqlite3, Info-ZIP's zip, gsf): the store is opened and listed, each item's
// files are restored with the metadata writer listening, and the metadata is read back with
// python3's json module and checked against hashlib over the restored bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/store_lock.h"
#include "package/metadata_writer.h"
#include "quarantine/store/item_listing.h"
#include "quarantine/store/quar_item.h"
#include "quarantine/store/quarantine_backup.h"
#include "quarantine/store/restore_item_files.h"
#include "support/host_tools.h"
#include "support/independent_store.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace {

using testing_support::Hex;
using testing_support::IndexedItem;
using testing_support::IndexedRegistryRow;
using testing_support::IndexTables;
using testing_support::MixedBytes;
using testing_support::ReadFileBytes;
using testing_support::RunHostCommand;
using testing_support::ShellQuote;
using testing_support::StoredFile;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

// The first id names an item backed by a zip archive under the store's "quarantine" folder. The
// second names an item backed by a .bup file at the store root.
constexpr char kArchivedGuid[] = "7a2b3c40-1d2e-4f60-8a7b-c9d0e1f20011";
constexpr char kLegacyGuid[] = "7a2b3c41-1d2e-4f60-8a7b-c9d0e1f20012";

// A store handle that is closed, under the store lock, on every path.
struct StoreCloser {
  // unique_ptr calls this only for a non-null pointer, so a failed open (null handle) never
  // reaches CloseQuarantineBackup.
  void operator()(quarantine::QuarantineBackup* store) const {
    base::StoreLockGuard guard(base::StoreLock());
    quarantine::CloseQuarantineBackup(store);
  }
};
using StoreHandle = std::unique_ptr<quarantine::QuarantineBackup, StoreCloser>;

// Lists the store under the lock; the items are freed, under the lock too, when the list goes.
struct ListedItems {
  // Stays -1 only if ListQuarItems never ran; otherwise it holds that call's status.
  int status = -1;
  std::unique_ptr<quarantine::QuarItemList> list;

  // On a failed listing, `list` stays null; UnreadableItemTest expects exactly that.
  explicit ListedItems(quarantine::QuarantineBackup* store) {
    base::StoreLockGuard guard(base::StoreLock());
    status = quarantine::ListQuarItems(store, &list);
  }
  // Each item is moved out to FreeQuarItem, which takes ownership while the lock is held. A null
  // list, left by a failed listing, frees nothing.
  ~ListedItems() {
    base::StoreLockGuard guard(base::StoreLock());
    if (list == nullptr) return;
    for (auto& item : list->items) quarantine::FreeQuarItem(std::move(item));
  }
  // Copying is deleted, so the listed items are freed exactly once.
  ListedItems(const ListedItems&) = delete;
  ListedItems& operator=(const ListedItems&) = delete;
};

// The base fixture supplies dir_, the store folder, the restore folder dest() and the index path.
// The store itself is built with outside tools, not with the code under test.
class CollectFromIndexTest : public testing_support::IndependentStoreTest {
 protected:
  // Writes the index with all of its tables. An ASSERT inside a void helper ends only the helper,
  // so callers go on after a failed write.
  void WriteStore(const std::vector<IndexedItem>& items) {
    ASSERT_TRUE(
        testing_support::WriteIndex(dir_.path(), IndexPath(), items, IndexTables::kComplete));
  }

  // EXPECT rather than ASSERT lets this return a possibly null handle. Each caller then stops with
  // ASSERT_NE.
  StoreHandle OpenStore() {
    quarantine::QuarantineBackup* handle = nullptr;
    EXPECT_EQ(quarantine::OpenQuarantineBackup(&handle, store().string()), quarantine::kOpenOk);
    return StoreHandle(handle);
  }

  // The metadata's entries as python3 reads them, one line each: item number, FileName and
  // ActorProcessName in hexadecimal UTF-8, the three times, and whether MD5 and SHA-256 equal
  // hashlib's digests of the restored file ("N/A" for an empty one).
  std::vector<std::string> EntriesReadByPython(const fs::path& metadata) {
    // Script and output live in the test's temporary directory, so each test run has its own copy.
    const fs::path script = dir_.path() / "read_metadata.py";
    const fs::path out = dir_.path() / "entries.txt";
    WriteFileBytes(script,
                   "import hashlib, json, os, sys\n"
                   "metadata, folder, out = sys.argv[1:4]\n"
                   "with open(metadata, 'rb') as f:\n"
                   "    doc = json.loads(f.read().decode('utf-8'))\n"
                   "def same(name, got, want):\n"
                   "    return name + (' ok' if got == want else ' ' + got + ' != ' + want)\n"
                   "lines = []\n"
                   "for number, item in enumerate(doc['Items']):\n"
                   "    for entry in item['FileList']:\n"
                   "        with open(os.path.join(folder, entry['FileName']), 'rb') as f:\n"
                   "            data = f.read()\n"
                   "        md5 = hashlib.md5(data).hexdigest() if data else 'N/A'\n"
                   "        sha256 = hashlib.sha256(data).hexdigest() if data else 'N/A'\n"
                   "        lines.append(' '.join([str(number),\n"
                   "            entry['FileName'].encode('utf-8').hex(),\n"
                   "            str(entry['CreateTime']), str(entry['ModifyTime']),\n"
                   "            str(entry['AccessTime']),\n"
                   "            entry['ActorProcessName'].encode('utf-8').hex(),\n"
                   "            same('MD5', entry['MD5'], md5),\n"
                   "            same('SHA256', entry['SHA256'], sha256)]))\n"
                   "with open(out, 'w') as f:\n"
                   "    f.write(''.join(line + '\\n' for line in lines))\n");
    // Every argument is shell-quoted because the paths can hold spaces and non-ASCII bytes. The
    // script resolves each FileName against dest(), so entries must name files directly inside the
    // restore folder.
    EXPECT_TRUE(RunHostCommand("python3 " + ShellQuote(script.string()) + " " +
                               ShellQuote(metadata.string()) + " " + ShellQuote(dest().string()) +
                               " " + ShellQuote(out.string())));
    std::vector<std::string> lines;
    std::istringstream text(ReadFileBytes(out));
    // One element per output line, in the order the script wrote them: items in metadata order,
    // files in FileList order.
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
};

// The metadata writes actor paths with forward slashes, so expected actor text is converted the
// same way before hex-encoding.
std::string WithForwardSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The line EntriesReadByPython gives for a restored file.
std::string ExpectedEntry(std::size_t item, const StoredFile& file) {
  // Entries are space-separated, so an empty actor leaves two spaces in a row. Digests are always
  // expected as "ok" because the script compares them with hashlib itself. For example, Report.doc
  // in item 0 gives a line that starts with 0 and the hex of Report.doc.
  return std::to_string(item) + " " + Hex(file.restoredAs) + " " + std::to_string(file.createTime) +
         " " + std::to_string(file.modifyTime) + " " + std::to_string(file.accessTime) + " " +
         Hex(WithForwardSlashes(file.actorProcessName)) + " MD5 ok SHA256 ok";
}

// The archived item holds four files: a Cyrillic name under a non-ASCII user folder, an archive
// entry stored in upper case, an empty file, and a 70001-byte file. The legacy item holds three
// files and one registry row.
TEST_F(CollectFromIndexTest, ListedItemsAreRestoredAndDescribed) {
  IndexedItem archived{kArchivedGuid, 1,
                       (store() / "quarantine" / (std::string(kArchivedGuid) + ".zip")).string()};
  archived.files = {
      {"C:\\Users\\J\xC3\xBCrgen\\\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82."
       "txt",
       "Users/J\xC3\xBCrgen/\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82.txt",
       MixedBytes(5000, 7), "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82.txt"},
      {"C:\\Users\\Public\\Report.doc", "USERS/PUBLIC/REPORT.DOC", "report bytes\r\n",
       "Report.doc"},
      {"C:\\Data\\empty.dat", "Data/empty.dat", "", "empty.dat"},
      {"C:\\Data\\\xC3\xA4rger.txt", "Data/\xC3\x84RGER.TXT", MixedBytes(70001, 8),
       "\xC3\xA4rger.txt"},
  };
  // Only the second file gets explicit times; the other files keep the defaults of StoredFile.
  archived.files[1].createTime = 133500000000000000;
  archived.files[1].modifyTime = 133500000000000010;
  archived.files[1].accessTime = 133500000000000020;
  archived.files[2].actorProcessName =
      "C:\\Program Files\\Sm\xC3\xB8rrebr\xC3\xB8"
      "d\\app.exe";
  // This item's files carry no in-archive name, since they live in a .bup file rather than a zip.
  // Its second file, with the trailing true, has empty restoredAs and is not expected to be
  // restored.
  IndexedItem legacy{kLegacyGuid, 2, (store() / (std::string(kLegacyGuid) + ".bup")).string()};
  legacy.files = {
      {"C:\\Daten\\Stra\xC3\x9F"
       "e.bin",
       "", MixedBytes(3 * 4096, 9),
       "Stra\xC3\x9F"
       "e.bin"},
      {"C:\\x\\added.exe", "", "added by the detection", "", true},
      {"C:\\x\\one.txt", "", "1", "one.txt"},
  };
  // The root key is written in lower case ("hklm"). The listing must still map it to
  // HKEY_LOCAL_MACHINE and join key and value name into "Software\\Vendor\\Run".
  legacy.registry = {{"hklm", "Software\\Vendor", "Run", 1, true, false, "c:\\x\\added.exe"}};
  ASSERT_TRUE(testing_support::WriteZip(dir_.path(), archived.backupFilename, archived.files));
  ASSERT_TRUE(testing_support::WriteBup(dir_.path(), legacy.backupFilename, legacy.files));
  WriteStore({archived, legacy});
  const std::vector<const IndexedItem*> stored = {&archived, &legacy};

  StoreHandle handle = OpenStore();
  ASSERT_NE(handle, nullptr);
  ListedItems listed(handle.get());
  ASSERT_EQ(listed.status, quarantine::kStoreOk);
  ASSERT_NE(listed.list, nullptr);
  // Items come back in index order, so items[1] is the legacy item.
  ASSERT_EQ(listed.list->count(), 2);

  const quarantine::QuarItem& legacyItem = *listed.list->items[1];
  EXPECT_EQ(quarantine::FormatItemId(legacyItem.id), kLegacyGuid);
  // The legacy item's entries are its three files plus one registry entry. The registry entry
  // comes last, which is why entries.back() is checked.
  ASSERT_EQ(legacyItem.entryCount(), legacy.files.size() + 1);
  const quarantine::QuarItemEntry& registry = *legacyItem.entries.back();
  EXPECT_EQ(registry.kind, quarantine::kEntryRegistryValue64);
  EXPECT_EQ(registry.rootKey, quarantine::kHkeyLocalMachine);
  EXPECT_EQ(registry.name, "Software\\Vendor\\Run");

  const fs::path metadata = dir_.path() / "quarantined_metadata.json";
  package::MetadataWriter writer;
  ASSERT_EQ(writer.Open(metadata.string()), platform::kErrorSuccess);
  writer.Write("{ \"Items\" : [\n");
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const quarantine::QuarItem& item = *listed.list->items[i];
    SCOPED_TRACE(stored[i]->guid);
    EXPECT_EQ(quarantine::FormatItemId(item.id), stored[i]->guid);
    // The comma goes before every item but the first, so no item is followed by a trailing comma.
    if (i > 0) writer.Write(",\n");
    writer.Write("\t{\n");
    writer.StartFileList();
    // Starts at 99, which is more than either item's file count. The equality check below
    // therefore shows that RestoreItemFiles stored its own count and did not just leave the
    // variable alone.
    std::uint32_t count = 99;
    EXPECT_EQ(quarantine::RestoreItemFiles(&writer, &item, handle.get(), dest().string(), &count),
              0);
    writer.EndFileList();
    writer.Write("\t}");
    // Only files with a restoredAs name count: 4 for the archived item and 2 for the legacy one.
    const auto restorable =
        std::count_if(stored[i]->files.begin(), stored[i]->files.end(),
                      [](const StoredFile& file) { return !file.restoredAs.empty(); });
    EXPECT_EQ(count, static_cast<std::uint32_t>(restorable));
  }
  writer.Write("\n] }\n");
  EXPECT_TRUE(writer.Close());

  std::vector<std::string> expectedEntries;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    for (const StoredFile& file : stored[i]->files) {
      if (file.restoredAs.empty()) continue;
      SCOPED_TRACE(file.originalPath);
      // Every restorable file must land in dest() under its restoredAs name with its bytes
      // unchanged.
      EXPECT_TRUE(ReadFileBytes(dest() / Utf8Path(file.restoredAs)) == file.bytes);
      expectedEntries.push_back(ExpectedEntry(i, file));
    }
  }
  // The file added by the detection was listed but must not be written to the restore folder.
  EXPECT_FALSE(fs::exists(dest() / "added.exe"));
  // The script reports the empty file's "N/A" digests as "MD5 ok SHA256 ok" too, because it
  // expects "N/A" for empty data.
  EXPECT_EQ(EntriesReadByPython(metadata), expectedEntries);
}

// An item that the listing cannot read makes the whole listing fail, with no list.
struct UnreadableItemCase {
  // Names the generated test through the lambda passed to INSTANTIATE_TEST_SUITE_P.
  const char* name;
  // When false, the bad item is written without its version row.
  bool hasVersion;
  // The bad item's registry root key, exactly as stored in the index.
  const char* keyRoot;
  // The status that ListQuarItems is expected to return for the whole store.
  int status;
  bool logsInvalidRoot;  // "PopulateRegistryEntriesForGUID : Invalid HKEY in <id>."
};

class UnreadableItemTest : public CollectFromIndexTest,
                           public testing::WithParamInterface<UnreadableItemCase> {};

// The good item stays readable; only the bad one varies. One unreadable item still fails the
// listing as a whole and leaves no list.
TEST_P(UnreadableItemTest, FailsTheListing) {
  const UnreadableItemCase& param = GetParam();
  IndexedItem good{kArchivedGuid, 1,
                   (store() / "quarantine" / (std::string(kArchivedGuid) + ".zip")).string()};
  good.files = {{"C:\\x\\a.txt", "x/a.txt", "a", "a.txt"}};
  good.registry = {{"HKCU", "Software\\Good", "", 1, false, false, ""}};
  IndexedItem bad{kLegacyGuid, 2, (store() / (std::string(kLegacyGuid) + ".bup")).string()};
  bad.files = {{"C:\\x\\b.txt", "", "b", "b.txt"}};
  bad.hasVersion = param.hasVersion;
  // A registry row of type 4 whose data is "1234"; only its root key and the version row differ
  // between cases.
  bad.registry = {{param.keyRoot, "Software\\Bad", "Value", 4, false, false, "1234"}};
  WriteStore({good, bad});

  StoreHandle handle = OpenStore();
  ASSERT_NE(handle, nullptr);
  ListedItems listed(handle.get());
  EXPECT_EQ(listed.status, param.status);
  EXPECT_EQ(listed.list, nullptr);
  const std::vector<std::string> log = LoggedMessages();
  // The expected log line contains the bad item's id and ends in a newline.
  const std::string invalidRoot =
      std::string("PopulateRegistryEntriesForGUID : Invalid HKEY in ") + kLegacyGuid + ".\n";
  const bool loggedInvalidRoot = std::find(log.begin(), log.end(), invalidRoot) != log.end();
  EXPECT_EQ(loggedInvalidRoot, param.logsInvalidRoot);
}

// A missing version row gives kStoreNotFound and no invalid-root line. The long root key name
// gives kStoreQueryFailed and does log it, while the short spellings used elsewhere (HKCU, hklm)
// are read without that line.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableItemTest,
    testing::Values(UnreadableItemCase{"NoVersionRow", false, "HKLM", quarantine::kStoreNotFound,
                                       false},
                    UnreadableItemCase{"LongRootKeyName", true, "HKEY_LOCAL_MACHINE",
                                       quarantine::kStoreQueryFailed, true}),
    [](const testing::TestParamInfo<UnreadableItemCase>& info) { return info.param.name; });

}  // namespace
