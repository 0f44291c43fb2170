#include "driver/pack_all_items.h"

#include <cstdint>

#include "archive/pack_folder.h"
#include "base/log.h"
#include "driver/delete_folder_tree.h"
#include "package/items_metadata.h"
#include "package/submission_report.h"
#include "platform/file.h"
#include "platform/locations.h"

namespace driver {
namespace {

// Describes the submission and packs the folder; true when the archive holds every file.
bool ReportAndPack(const package::BackupHandle& handle, const std::string& stagingFolder,
                   std::uint32_t restoredFileCount, const std::string& email,
                   const std::string& comment) {
  // An archive without its report is not a submission: nothing is packed then.
  if (!package::WriteSubmissionReport(stagingFolder, static_cast<int>(restoredFileCount), email,
                                      comment)) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to write submission report %s",
                     platform::JoinHostPath(stagingFolder, package::kSubmissionReportFileName));
    return false;
  }
  if (archive::PackFolder(stagingFolder, handle.store) == archive::kPackSucceeded) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Successfully zipped folder %s",
                     stagingFolder);
    return true;
  }
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to zip folder %s", stagingFolder);
  // An archive that lacks a file is no submission; left behind, a later look at the folder would
  // take it for one.
  (void)platform::RemoveFile(stagingFolder + ".zip");
  return false;
}

}  // namespace

bool PackAllItems(package::BackupHandle& handle, const std::string& stagingFolder,
                  const std::string& email, const std::string& comment, bool& nothingToSubmit) {
  if (stagingFolder.empty() || !handle.IsOpen()) return false;
  std::uint32_t restoredFileCount = 0;
  bool result =
      package::WriteItemsMetadata(handle, stagingFolder, nothingToSubmit, restoredFileCount);
  if (result && !nothingToSubmit) {
    result = ReportAndPack(handle, stagingFolder, restoredFileCount, email, comment);
  }
  // Only the archive outlives the run's staging folder.
  DeleteFolderTree(stagingFolder);
  return result;
}

}  // namespace driver
