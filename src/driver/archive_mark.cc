/*
 * Writes, removes and settles the ".pending" mark beside a staging folder's archive. Every file
 * call uses the long path form, and each failure is logged with its Win32 error code.
 */
#include "driver/archive_mark.h"

#include "base/log.h"
#include "base/long_path_form.h"
#include "platform/file.h"

namespace driver {
namespace {

// For whoever looks into the upload folder.
constexpr char kMarkText[] =
    "The archive of this name is not kept: the next upload run removes it with this file.\r\n";

std::string LongForm(const std::string& path) {
  return base::LongPathForm(path, base::kMaxPathLimit);
}

bool IsMissing(platform::Win32Error error) {
  return error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound;
}

}  // namespace

std::string ArchiveMarkPath(const std::string& stagingFolder) {
  return stagingFolder + kArchiveMarkSuffix;
}

bool MarkArchivePending(const std::string& stagingFolder) {
  const std::string path = ArchiveMarkPath(stagingFolder);
  platform::File file;
  platform::Win32Error error =
      platform::OpenFile(LongForm(path), platform::FileAccess::kWrite,
                         platform::FileDisposition::kCreateAlways, platform::kShareRead, file);
  // `created` records that the file now exists, so a failed write can remove it; Close runs before
  // the result is judged.
  const bool created = error == platform::kErrorSuccess;
  if (created) error = file.WriteAll(kMarkText);
  file.Close();
  if (error == platform::kErrorSuccess) return true;
  // No archive follows, so a mark cut short would only wait for the next run to remove it.
  if (created) platform::RemoveFile(LongForm(path));
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to write archive mark %s , 0x%x",
                   path, error);
  return false;
}

bool KeepArchive(const std::string& stagingFolder) {
  const std::string path = ArchiveMarkPath(stagingFolder);
  const platform::Win32Error error = platform::RemoveFile(LongForm(path));
  // A mark that is already missing counts as success, since the archive stays either way.
  if (error == platform::kErrorSuccess || IsMissing(error)) return true;
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to remove archive mark %s , 0x%x",
                   path, error);
  return false;
}

void SettleArchiveMark(const std::string& stagingFolder) {
  platform::PathInfo info;
  const platform::Win32Error archive =
      platform::GetPathInfo(LongForm(stagingFolder + ".zip"), info);
  // The removal's result is ignored.
  if (IsMissing(archive)) platform::RemoveFile(LongForm(ArchiveMarkPath(stagingFolder)));
}

}  // namespace driver
