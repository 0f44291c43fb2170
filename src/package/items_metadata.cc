#include "package/items_metadata.h"

#include <memory>
#include <set>
#include <utility>

#include "base/log.h"
#include "base/long_path_form.h"
#include "base/store_lock.h"
#include "package/agent_guid.h"
#include "package/item_guid_text.h"
#include "package/json_text.h"
#include "package/metadata_writer.h"
#include "package/sent_guid_cache.h"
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
  // A failure is never read as "nothing to submit", which the callers count as success.
  nothingToSubmit = false;
  const std::unique_ptr<ListedItems> listed = ListItems(handle);
  if (listed == nullptr) return false;
  const quarantine::QuarItemList& list = listed->list();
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
  for (const auto& item : list.items) {
    const std::string guidText = ItemGuidText(item->id);
    if (!handle.ignoreSentCache && handle.sentGuids.count(guidText) != 0) {
      base::LogMessage(base::kLogLevelMain, base::kLogMain, "Skipping already sent guid %s",
                       guidText);
      continue;
    }
    out.Write(",\n");
    anyWritten = true;
    StartItemBlock(out, *item, guidText);
    std::uint32_t restored = 0;
    if (quarantine::RestoreItemFiles(&out, item.get(), handle.store, stagingFolder, &restored) ==
        quarantine::kStoreOk) {
      if (handle.sentGuids.insert(guidText).second) addedGuids.insert(guidText);
      restoredFileCount += restored;
      result = true;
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
  const int status = quarantine::RestoreItemFiles(&out, &item, handle.store, itemFolder, &restored);
  out.EndFileList();
  out.Write("\t}\n}\n");
  const bool written = FinishMetadataFile(out, path);
  return written && status == quarantine::kStoreOk;
}

}  // namespace package
