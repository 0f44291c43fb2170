/*
 * Removes what earlier upload runs left in a folder: work folders whose names pass a caller's
 * test, and each ".pending" mark with its archive. The folder is listed once. Each entry is looked
 * at again just before removal, so an entry replaced since the listing goes only if it is still
 * the expected kind. Every removal is logged, and a failure does not stop the rest.
 */
#include "driver/leftover_cleanup.h"

#include <set>
#include <vector>

#include "base/log.h"
#include "base/long_path_form.h"
#include "driver/archive_mark.h"
#include "driver/delete_folder_tree.h"
#include "platform/directory_search.h"
#include "platform/file.h"
#include "platform/locations.h"
#include "platform/reparse_point.h"

namespace driver {
namespace {

constexpr std::string_view kStagingPrefix = "vlift_";
constexpr std::string_view kArchiveSuffix = ".zip";

// The cast to unsigned char keeps bytes above 127 from reaching the test as negative values.
bool AllOf(std::string_view text, int (*test)(int)) {
  for (const char c : text) {
    if (!test(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

int IsDecimalDigit(int c) { return c >= '0' && c <= '9'; }
int IsUpperHexDigit(int c) { return IsDecimalDigit(c) || (c >= 'A' && c <= 'F'); }

std::string LongForm(const std::string& path) {
  return base::LongPathForm(path, base::kMaxPathLimit);
}

void LogRemoval(const std::string& path, platform::Win32Error error) {
  if (error == platform::kErrorSuccess) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Removed leftover %s", path);
  } else {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Unable to remove leftover %s , 0x%x",
                     path, error);
  }
}

// The entries of `folder` without "." and "..".
platform::Win32Error ListFolder(const std::string& folder,
                                std::vector<platform::DirectoryEntry>& entries) {
  platform::DirectorySearch search;
  if (const platform::Win32Error error =
          search.Start(LongForm(platform::JoinHostPath(folder, "*")))) {
    return error;
  }
  platform::DirectoryEntry entry;
  platform::Win32Error error;
  while ((error = search.Next(entry)) == platform::kErrorSuccess) {
    if (entry.name != "." && entry.name != "..") entries.push_back(entry);
  }
  // The search ends with kErrorNoMoreFiles, which means success; any other error is returned, and
  // the entries gathered so far stay in `entries`.
  return error == platform::kErrorNoMoreFiles ? platform::kErrorSuccess : error;
}

enum class LeftoverKind { kFolder, kFile };

// Removes the entry at `path` itself, looked at again just before: a link (to a folder or not)
// as a link, a folder with everything in it, a file as a file; an entry of the other kind than
// `kind` (put there since the listing) is left alone.
platform::Win32Error RemoveEntry(const std::string& path, LeftoverKind kind) {
  platform::PathInfo info;
  if (const platform::Win32Error error = platform::GetPathInfo(LongForm(path), info)) return error;
  // A link is removed as itself, never followed, so the folder or file it points to is not
  // deleted.
  if (info.isReparsePoint) {
    // Windows removes a folder link with RemoveDirectoryW, POSIX any link with unlink.
    const platform::Win32Error asFile = platform::RemoveFile(LongForm(path));
    if (asFile == platform::kErrorSuccess) return asFile;
    // When both removals fail, the RemoveFile error is the one returned.
    return platform::RemoveEmptyDirectory(LongForm(path)) == platform::kErrorSuccess
               ? platform::kErrorSuccess
               : asFile;
  }
  if (info.isDirectory) {
    // A kind mismatch returns an error without removing anything: a folder where a file was listed
    // gives access denied, and a file where a folder was listed gives kErrorDirectory.
    return kind == LeftoverKind::kFolder ? DeleteFolderTree(path) : platform::kErrorAccessDenied;
  }
  return kind == LeftoverKind::kFile ? platform::RemoveFile(LongForm(path))
                                     : platform::kErrorDirectory;
}

}  // namespace

bool IsStagingFolderName(std::string_view name) {
  // "vlift_" + 12 hex + "_" + 6 digits + "_" + 6 digits
  if (name.size() != kStagingPrefix.size() + 12 + 1 + 6 + 1 + 6) return false;
  if (name.substr(0, kStagingPrefix.size()) != kStagingPrefix) return false;
  name.remove_prefix(kStagingPrefix.size());
  return AllOf(name.substr(0, 12), IsUpperHexDigit) && name[12] == '_' &&
         AllOf(name.substr(13, 6), IsDecimalDigit) && name[19] == '_' &&
         AllOf(name.substr(20, 6), IsDecimalDigit);
}

bool IsItemFolderName(std::string_view name) {
  // 36 characters: upper-case hex groups of 8-4-4-4-12 with hyphens at 8, 13, 18 and 23;
  // lower-case hex is rejected.
  if (name.size() != 36) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? name[i] != '-' : !IsUpperHexDigit(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

void RemoveLeftovers(const std::string& folder, bool (*isWorkFolderName)(std::string_view)) {
  std::vector<platform::DirectoryEntry> entries;
  if (const platform::Win32Error error = ListFolder(folder, entries)) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain,
                     "Unable to look for leftovers in %s , 0x%x", folder, error);
    return;
  }
  // The set is used for exact-spelling lookups of archive names and walks the marks in sorted
  // order.
  std::set<std::string> names;
  for (const platform::DirectoryEntry& entry : entries) names.insert(entry.name);

  // Work folders: only folders (or links) of that name; a file of that name is not ours.
  for (const platform::DirectoryEntry& entry : entries) {
    // These attributes come from the listing; RemoveEntry checks the entry's kind again before
    // removing it.
    const bool folderOrLink = (entry.attributes & (platform::kFileAttributeDirectory |
                                                   platform::kFileAttributeReparsePoint)) != 0;
    if (!folderOrLink || !isWorkFolderName(entry.name)) continue;
    const std::string path = platform::JoinHostPath(folder, entry.name);
    LogRemoval(path, RemoveEntry(path, LeftoverKind::kFolder));
  }

  // Marks, each with its archive first.
  const std::string_view markSuffix = kArchiveMarkSuffix;
  for (const std::string& name : names) {
    // The name must be longer than the suffix, so a bare ".pending" is skipped; "X.pending" gives
    // the base "X".
    if (name.size() <= markSuffix.size() || !name.ends_with(markSuffix)) continue;
    const std::string base = name.substr(0, name.size() - markSuffix.size());
    if (!isWorkFolderName(base)) continue;
    const std::string workFolder = platform::JoinHostPath(folder, base);
    // The archive is removed only if the listing held that exact name; when none was listed, only
    // the mark goes.
    if (names.count(base + std::string(kArchiveSuffix)) != 0) {
      const std::string archive = workFolder + std::string(kArchiveSuffix);
      const platform::Win32Error error = RemoveEntry(archive, LeftoverKind::kFile);
      LogRemoval(archive, error);
      // Keeping the mark while its archive remains lets the next run find and remove both.
      if (error != platform::kErrorSuccess) continue;  // the mark stays for the next run
    }
    const std::string mark = ArchiveMarkPath(workFolder);
    LogRemoval(mark, RemoveEntry(mark, LeftoverKind::kFile));
  }
}

}  // namespace driver
