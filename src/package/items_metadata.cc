#include "package/items_metadata.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/long_path_form.h"
#include "base/store_lock.h"
#include "package/agent_guid.h"
#include "package/item_guid_text.h"
#include "package/json_text.h"
#include "package/metadata_writer.h"
#include "package/sent_guid_cache.h"
#include "package/submission_report.h"
#include "platform/file.h"
#include "platform/locations.h"
#include "quarantine/store/item_listing.h"
#include "quarantine/store/restore_item_files.h"

namespace package {
namespace {

// The store's items, listed under the store lock and given back to the store, under the lock
// too, on every path.
class ListedItems {
 public:
  explicit ListedItems(const BackupHandle& handle) {
    base::StoreLockGuard guard(base::StoreLock());
    status_ = handle.IsOpen() ? quarantine::ListQuarItems(handle.store, &list_)
                              : quarantine::kStoreBadArgument;
  }
  ~ListedItems() {
    base::StoreLockGuard guard(base::StoreLock());
    if (list_ == nullptr) return;
    for (auto& item : list_->items) quarantine::FreeQuarItem(std::move(item));
  }
  ListedItems(const ListedItems&) = delete;
  ListedItems& operator=(const ListedItems&) = delete;

  int status() const { return status_; }
  const quarantine::QuarItemList& list() const { return *list_; }

 private:
  int status_ = quarantine::kStoreBadArgument;
  std::unique_ptr<quarantine::QuarItemList> list_;
};

// Lists the items and logs a failed listing; null then.
std::unique_ptr<ListedItems> ListItems(const BackupHandle& handle) {
  auto listed = std::make_unique<ListedItems>(handle);
  if (listed->status() == quarantine::kStoreOk) return listed;
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to get quarantined items 0x%x",
                   listed->status());
  return nullptr;
}

// The item's block up to and including the FileList's " [ ".
void StartItemBlock(MetadataWriter& out, const quarantine::QuarItem& item,
                    const std::string& guidText) {
  out.Write("\t" + JsonString(guidText) + " : {\n");
  out.Write("\t\t\"CreationTime\" : " + JsonString(MetadataCreationTime(item.creationTime)) +
            ",\n");
  out.Write("\t\t\"VirusType\" : " + std::to_string(item.virusType) + ",\n");
  out.Write("\t\t\"DetectionType\" : " + std::to_string(item.detectType) + ",\n");
  out.Write("\t\t\"DetectionName\" : " + JsonString(item.detectionName.value_or("")) + ",\n");
  out.StartFileList();
}

// Whether the item's files are all in the folder that will be packed, apart from those that no
// later run could restore either: only such an item may be recorded as sent. An item with a file
// that failed now is offered again by the next run.
bool IsItemComplete(int status, const quarantine::RestoreTally& tally) {
  return tally.failed == 0 && (status == quarantine::kStoreOk || tally.finished);
}

void LogIncompleteItem(const std::string& guidText, const quarantine::RestoreTally& tally) {
  base::LogMessage(base::kLogLevelMain, base::kLogMain,
                   "Item %s is incomplete: %u of its files could not be restored now", guidText,
                   tally.failed);
}

// The first of `names` that `taken` holds; null when none.
const std::string* FirstTakenName(const std::vector<std::string>& names,
                                  const std::set<std::string>& taken) {
  for (const std::string& name : names) {
    if (taken.count(name) != 0) return &name;
  }
  return nullptr;
}

// Closes the file and logs what kept it from being written completely; true when it was.
bool FinishMetadataFile(MetadataWriter& out, const std::string& path) {
  if (out.Close()) return true;
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to write metadata file %s 0x%x",
                   path, out.error());
  return false;
}

}  // namespace

bool WriteItemsMetadata(BackupHandle& handle, const std::string& stagingFolder,
                        bool& nothingToSubmit, std::uint32_t& restoredFileCount,
                        platform::Registry& registry) {
  restoredFileCount = 0;
  handle.incompleteItems = 0;
  handle.listingIncomplete = false;
  // A failure is never read as "nothing to submit", which the callers count as success.
  nothingToSubmit = false;
  const std::unique_ptr<ListedItems> listed = ListItems(handle);
  if (listed == nullptr) return false;
  const quarantine::QuarItemList& list = listed->list();
  handle.listingIncomplete = !list.complete;
  if (list.items.empty()) {
    nothingToSubmit = true;
    base::LogMessage(base::kLogLevelMain, base::kLogMain,
                     "Empty quarantined folder, nothing to extract, skipping further action");
    return true;
  }

  const std::string cacheFolder = platform::JoinHostPath(stagingFolder, "..");
  LoadSentGuids(handle, cacheFolder);

  const std::string path = platform::JoinHostPath(stagingFolder, kMetadataFileName);
  MetadataWriter out;
  if (const platform::Win32Error error = out.Open(path)) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to create metadata file %s 0x%x",
                     path, error);
    return false;
  }
  out.Write("{\n");
  // The comma after the AgentGUID line, and after each item block, is written only once another
  // block follows, so that skipped items never leave a comma before a closing brace.
  out.Write("\t\"AgentGUID\" : " + JsonString(GetAgentGuid(registry)));

  bool result = false;
  bool anyWritten = false;
  std::set<std::string> addedGuids;  // taken back out if the file fails
  // Every file lands under its bare name in the one staging folder: an item with a name that an
  // earlier item's file already has waits for the next run instead of losing a file to the other.
  std::set<std::string> stagedNames;
  const quarantine::RestoreOptions packageNames{
      {std::string(kMetadataFileName), std::string(kSubmissionReportFileName)}};
  for (const auto& item : list.items) {
    const std::string guidText = ItemGuidText(item->id);
    if (!handle.ignoreSentCache && handle.sentGuids.count(guidText) != 0) {
      base::LogMessage(base::kLogLevelMain, base::kLogMain, "Skipping already sent guid %s",
                       guidText);
      continue;
    }
    std::vector<std::string> names;  // a failed read leaves the failure to the restore
    quarantine::ReadItemRestoreNames(item.get(), handle.store, names);
    if (const std::string* taken = FirstTakenName(names, stagedNames)) {
      base::LogMessage(base::kLogLevelMain, base::kLogMain,
                       "Item %s waits for the next run: another item's file has its name %s",
                       guidText, *taken);
      continue;
    }
    stagedNames.insert(names.begin(), names.end());
    out.Write(",\n");
    anyWritten = true;
    StartItemBlock(out, *item, guidText);
    std::uint32_t restored = 0;
    quarantine::RestoreTally tally;
    quarantine::RestoreOptions options = packageNames;
    options.tally = &tally;
    const int status = quarantine::RestoreItemFiles(&out, item.get(), handle.store, stagingFolder,
                                                    &restored, options);
    if (IsItemComplete(status, tally)) {
      if (handle.sentGuids.insert(guidText).second) addedGuids.insert(guidText);
      restoredFileCount += restored;
      result = true;
    } else {
      LogIncompleteItem(guidText, tally);
      ++handle.incompleteItems;
    }
    out.EndFileList();
    out.Write("\t}");
    // Once the file has failed the pass fails: restoring more items would be wasted.
    if (out.error() != platform::kErrorSuccess) break;
  }
  out.Write("\n}\n");

  if (!FinishMetadataFile(out, path)) {
    for (const std::string& guid : addedGuids) handle.sentGuids.erase(guid);
    restoredFileCount = 0;
    return false;
  }
  nothingToSubmit = !anyWritten;
  if (handle.writeCacheAfterMetadata) SaveSentGuids(handle, cacheFolder);
  return result;
}

bool WriteItemsMetadata(BackupHandle& handle, const std::string& stagingFolder,
                        bool& nothingToSubmit, std::uint32_t& restoredFileCount) {
  return WriteItemsMetadata(handle, stagingFolder, nothingToSubmit, restoredFileCount,
                            platform::HostRegistry());
}

bool WriteItemMetadata(BackupHandle& handle, const std::string& root, int index,
                       std::string& itemFolder) {
  const std::unique_ptr<ListedItems> listed = ListItems(handle);
  if (listed == nullptr) return false;
  const quarantine::QuarItemList& list = listed->list();
  if (list.items.empty()) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain,
                     "Empty quarantined folder, nothing to extract, skipping further action");
    return false;
  }
  if (index < 0 || index >= list.count()) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Invalid item index");
    return false;
  }
  const quarantine::QuarItem& item = *list.items[static_cast<std::size_t>(index)];
  itemFolder = platform::JoinHostPath(root, ItemGuidFolderName(item.id));
  if (const platform::Win32Error error =
          platform::MakeDirectory(base::LongPathForm(itemFolder, base::kMaxPathLimit))) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain,
                     "Failed to create zip file directory %s , 0x%x", itemFolder, error);
    return false;
  }

  const std::string path = platform::JoinHostPath(itemFolder, kMetadataFileName);
  MetadataWriter out;
  if (const platform::Win32Error error = out.Open(path)) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to create metadata file %s 0x%x",
                     path, error);
    return false;
  }
  out.Write("{\n");
  StartItemBlock(out, item, ItemGuidText(item.id));
  std::uint32_t restored = 0;
  quarantine::RestoreTally tally;
  const quarantine::RestoreOptions options{{std::string(kMetadataFileName)}, &tally};
  const int status =
      quarantine::RestoreItemFiles(&out, &item, handle.store, itemFolder, &restored, options);
  out.EndFileList();
  out.Write("\t}\n}\n");
  const bool written = FinishMetadataFile(out, path);
  const bool complete = IsItemComplete(status, tally);
  if (!complete) LogIncompleteItem(ItemGuidText(item.id), tally);
  return written && complete;
}

}  // namespace package
