/*
 * Builds zip archives through ArchivePacker: each file is opened as a QuarFileStream and queued
 * under its last path component, and Finish writes the archive once everything is queued.
 * PackFolder walks one folder level under the store lock; the two single-member helpers take no
 * lock.
 */
#include "archive/pack_folder.h"

#include "archive/archive_packer.h"
#include "archive/quar_file_stream.h"
#include "base/long_path_form.h"
#include "base/store_lock.h"
#include "platform/directory_search.h"
#include "platform/directory_tree.h"
#include "platform/locations.h"
#include "platform/reparse_point.h"

namespace archive {
namespace {

// The absolute form of a file path; a path that cannot be made absolute is taken as it is.
std::string FullFilePath(const std::string& path) {
  std::string full;
  // If FullPathName fails, the given path is used as it stands.
  return platform::FullPathName(path, full) == platform::kErrorSuccess ? full : path;
}

// Opens the file and queues it as a member named after it.
bool AddFileToPacker(ArchivePacker& packer, const std::string& filePath) {
  const std::string path = FullFilePath(filePath);
  ComRef<IStream> stream;
  if (Failed(QuarFileStream::Create(path, stream.out())) || stream.get() == nullptr) return false;
  const std::size_t separator = path.find_last_of(platform::kHostPathSeparator);
  // The member name is the text after the last host separator; a path with none gives an empty
  // name.
  const std::string name = separator == std::string::npos ? "" : path.substr(separator + 1);
  return packer.AddStream(stream.get(), name);
}

}  // namespace

int PackFolder(const std::string& folder, const void* store) {
  // The lock is taken before the arguments are checked, so even a refused call waits for it.
  base::StoreLockGuard lock(base::StoreLock());
  if (folder.empty() || store == nullptr) return kPackRefused;

  platform::DirectorySearch search;
  if (search.Start(base::LongPathForm(platform::JoinHostPath(folder, "*"), base::kMaxPathLimit)) !=
      platform::kErrorSuccess) {
    return kPackFailed;
  }
  ArchivePacker packer(folder + ".zip");
  bool allAdded = true;
  platform::DirectoryEntry entry;
  platform::Win32Error error;
  while ((error = search.Next(entry)) == platform::kErrorSuccess) {
    if ((entry.attributes & platform::kFileAttributeDirectory) != 0) continue;
    // A file that cannot be opened or queued marks the run as failed but does not stop the loop.
    if (!AddFileToPacker(packer, platform::JoinHostPath(folder, entry.name))) allAdded = false;
  }
  // A listing that broke off may have left files out.
  if (error != platform::kErrorNoMoreFiles) allAdded = false;
  // Finish runs even after failures, so the files that were queued are still written.
  const bool allWritten = packer.Finish();
  return allAdded && allWritten ? kPackSucceeded : kPackFailed;
}

int AddFileToArchive(const std::string& filePath, const std::string& archivePath) {
  if (filePath.empty() || archivePath.empty()) return kPackRefused;
  ArchivePacker packer(archivePath);
  const bool added = AddFileToPacker(packer, filePath);
  const bool written = packer.Finish();
  return added && written ? kPackSucceeded : kPackFailed;
}

bool AddStreamToArchive(IStream* stream, const std::string& memberName,
                        const std::string& archivePath) {
  if (stream == nullptr || archivePath.empty()) return false;
  ArchivePacker packer(archivePath);
  const bool added = packer.AddStream(stream, memberName);
  const bool written = packer.Finish();
  return added && written;
}

}  // namespace archive
