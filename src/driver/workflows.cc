#include "driver/workflows.h"

#include "archive/pack_folder.h"
#include "base/log.h"
#include "driver/archive_base_name.h"
#include "driver/archive_mark.h"
#include "driver/delete_folder_tree.h"
#include "driver/item_count.h"
#include "driver/leftover_cleanup.h"
#include "driver/pack_all_items.h"
#include "driver/run_lock.h"
#include "driver/upload_archive.h"
#include "package/backup_handle.h"
#include "package/items_metadata.h"
#include "package/sent_guid_cache.h"
#include "platform/file.h"
#include "platform/locations.h"

namespace driver {
namespace {

void LogStopping() {
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Stopping Vaultlift.exe utility");
}

// Sends the archive, records the items on success, and deletes the archive in every case.
bool UploadAndRecord(const RunOptions& options, const package::BackupHandle& handle,
                     const std::string& stagingFolder, const ArchiveUploader& uploader) {
  const std::string zipPath = stagingFolder + ".zip";
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Uploading file %s to Norvane backend",
                   zipPath);
  bool result = uploader(options, zipPath);
  if (result) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain,
                     "Successfully uploaded file %s to Norvane backend", zipPath);
    // A cache that cannot be saved would offer the same items again: the run must say so.
    result = package::SaveSentGuids(handle, platform::JoinHostPath(stagingFolder, ".."));
  } else {
    base::LogMessage(base::kLogLevelMain, base::kLogMain,
                     "Failed to upload file %s to Norvane backend", zipPath);
  }
  if (const platform::Win32Error error = platform::RemoveFile(zipPath)) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Unable to delete zip file %s , 0x%x",
                     zipPath, error);
  } else {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Successfully deleted zip file %s",
                     zipPath);
  }
  return result;
}

// The upload workflow from the open handle on: pack, then upload or keep the archive.
bool PackAndSubmitListed(const RunOptions& options, package::BackupHandle& handle,
                         const std::string& stagingFolder, const ArchiveUploader& uploader) {
  bool nothingToSubmit = false;
  const bool packed =
      PackAllItems(handle, stagingFolder, options.email, options.comment, nothingToSubmit);
  if (options.noUpload) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain,
                     "Extract only option supplied, skipping Pickwell upload");
    // Recorded only once the archive holds them, so a failed pack offers them again. Nothing new
    // is no failure, as it is not when uploading.
    if (!packed) return nothingToSubmit;
    if (nothingToSubmit) return true;
    // Kept before recorded: a run killed in between offers the items again, never loses them.
    if (!KeepArchive(stagingFolder)) return false;
    return package::SaveSentGuids(handle, platform::JoinHostPath(stagingFolder, "..")) &&
           handle.incompleteItems == 0;
  }
  if (!packed) return nothingToSubmit;
  if (nothingToSubmit) return true;
  // The items that were whole are sent and recorded either way; an incomplete one fails the run.
  return UploadAndRecord(options, handle, stagingFolder, uploader) && handle.incompleteItems == 0;
}

// As above; the items that were listed go out either way, and a listing that stopped part way
// fails the run, so that the items it missed are not taken for collected.
bool PackAndSubmit(const RunOptions& options, package::BackupHandle& handle,
                   const std::string& stagingFolder, const ArchiveUploader& uploader) {
  const bool submitted = PackAndSubmitListed(options, handle, stagingFolder, uploader);
  return submitted && !handle.listingIncomplete;
}

// One item of the segregate workflow; true when its archive exists or was made.
bool ExtractItem(package::BackupHandle& handle, const std::string& root, int index) {
  std::string itemFolder;
  bool result = package::WriteItemMetadata(handle, root, index, itemFolder);
  if (result) {
    const std::string zipPath = itemFolder + ".zip";
    platform::PathInfo info;
    if (platform::GetPathInfo(zipPath, info) == platform::kErrorSuccess) {
      base::LogMessage(base::kLogLevelMain, base::kLogMain,
                       "Zip file %s already exists, skipping further action", zipPath);
    } else if (!MarkArchivePending(itemFolder)) {
      // An archive without its mark would be taken for a whole one if this run were cut short.
      result = false;
    } else if (archive::PackFolder(itemFolder, handle.store) == archive::kPackSucceeded) {
      base::LogMessage(base::kLogLevelMain, base::kLogMain, "Successfully zipped folder %s",
                       itemFolder);
      result = KeepArchive(itemFolder);
    } else {
      base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to zip folder %s", itemFolder);
      result = false;
    }
    SettleArchiveMark(itemFolder);
  }
  if (!itemFolder.empty()) DeleteFolderTree(itemFolder);
  return result;
}

// The per-item loop; it fails when any item failed (an item whose files can never be restored
// does not fail), so that no failed item goes unnoticed behind a later one that worked.
bool ExtractEveryItem(package::BackupHandle& handle, const std::string& root) {
  if (root.empty() || !handle.IsOpen()) return false;
  int count = 0;
  bool complete = true;
  if (const int status = CountQuarantinedItems(handle, count, complete)) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to get quarantined items 0x%x",
                     status);
    return false;
  }
  // The items that were listed are taken either way; a listing that stopped part way fails.
  bool result = complete;
  for (int index = 0; index < count; ++index) {
    if (!ExtractItem(handle, root, index)) result = false;
  }
  return result;
}

}  // namespace

bool RunUploadWorkflow(const RunOptions& options, const ArchiveUploader& uploader) {
  const std::string uploadFolder = platform::JoinHostPath(options.dataFolder, kUploadFolderName);
  if (const platform::Win32Error error = platform::MakeDirectory(uploadFolder);
      error != platform::kErrorSuccess && error != platform::kErrorAlreadyExists) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain,
                     "Failed to create upload directory %s , 0x%x", uploadFolder, error);
    LogStopping();
    return false;
  }
  // Held until the run ends; only under it is what killed runs left removed.
  platform::FileLock runLock;
  if (!TakeRunLock(uploadFolder, runLock)) {
    LogStopping();
    return false;
  }
  if (runLock.IsHeld()) RemoveLeftovers(uploadFolder);
  // A name that cannot be made is empty, and the create below fails on it.
  std::string stagingFolder;
  MakeArchiveBaseName(uploadFolder, stagingFolder);
  // A staging folder is never reused: one that exists already fails the run.
  if (const platform::Win32Error error = platform::MakeDirectory(stagingFolder)) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain,
                     "Failed to create zip file directory %s , 0x%x", stagingFolder, error);
    LogStopping();
    return false;
  }

  package::BackupHandle handle;
  handle.quarantineFolder = options.quarantineFolder;
  handle.ignoreSentCache = options.ignoreSentCache;
  // The cache is saved here, once the archive is accepted (or packed, with noUpload), never by
  // the metadata pass before the archive exists.
  handle.writeCacheAfterMetadata = false;
  if (!package::OpenBackupHandle(handle) || !MarkArchivePending(stagingFolder)) {
    DeleteFolderTree(stagingFolder);
    return false;
  }
  const bool result = PackAndSubmit(options, handle, stagingFolder, uploader);
  SettleArchiveMark(stagingFolder);
  return result;
}

bool RunUploadWorkflow(const RunOptions& options) {
  return RunUploadWorkflow(options, UploadArchive);
}

bool RunSegregateWorkflow(const RunOptions& options) {
  const std::string root = platform::JoinHostPath(options.dataFolder, kExtractedItemsFolderName);
  if (const platform::Win32Error error = platform::MakeDirectory(root);
      error != platform::kErrorSuccess && error != platform::kErrorAlreadyExists) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to create directory %s , 0x%x",
                     root, error);
    LogStopping();
    return false;
  }
  // As in the upload run: one run at a time, and the leftovers of killed runs (an item folder, an
  // archive cut short) go first, or the item would fail or keep a broken archive for good.
  platform::FileLock runLock;
  if (!TakeRunLock(root, runLock)) {
    LogStopping();
    return false;
  }
  if (runLock.IsHeld()) RemoveLeftovers(root, IsItemFolderName);
  package::BackupHandle handle;
  handle.quarantineFolder = options.quarantineFolder;
  handle.ignoreSentCache = false;
  handle.writeCacheAfterMetadata = true;
  if (!package::OpenBackupHandle(handle)) return false;
  return ExtractEveryItem(handle, root);
}

}  // namespace driver
