#include "package/sent_guid_cache.h"

#include <set>

#include "base/log.h"
#include "base/long_path_form.h"
#include "package/parent_steps.h"
#include "package/text_file_writer.h"
#include "platform/file.h"
#include "platform/locations.h"

namespace package {
namespace {

std::string CachePath(const std::string& folder) {
  return platform::JoinHostPath(ResolveTrailingParentSteps(folder), kSentGuidCacheFileName);
}

// The whole file; 0 or the error that stopped a read. `file` is open.
platform::Win32Error ReadWholeFile(platform::File& file, std::string& bytes) {
  char buffer[64 * 1024];
  for (;;) {
    std::uint32_t done = 0;
    if (platform::Win32Error error = file.Read(buffer, sizeof buffer, done)) return error;
    if (done == 0) return platform::kErrorSuccess;
    bytes.append(buffer, done);
  }
}

// The lines of `text`, each without its LF and one CR before it; a last line without a line
// break counts too.
std::set<std::string> LinesOf(std::string_view text) {
  std::set<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.emplace(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// Adds the lines of the cache file at `path` to `entries`. 0 also when there is no file; else
// the error that kept the file from being read whole (nothing is added then).
platform::Win32Error ReadEntries(const std::string& path, std::set<std::string>& entries) {
  platform::File file;
  const platform::Win32Error opened = platform::OpenFile(
      base::LongPathForm(path, base::kMaxPathLimit), platform::FileAccess::kRead,
      platform::FileDisposition::kOpenExisting, platform::kShareRead | platform::kShareWrite, file);
  if (opened == platform::kErrorFileNotFound) return platform::kErrorSuccess;
  if (opened != platform::kErrorSuccess) return opened;
  std::string bytes;
  if (const platform::Win32Error error = ReadWholeFile(file, bytes)) return error;
  entries.merge(LinesOf(bytes));
  return platform::kErrorSuccess;
}

}  // namespace

void LoadSentGuids(BackupHandle& handle, const std::string& folder) {
  if (folder.empty()) return;
  const std::string path = CachePath(folder);
  platform::File file;
  if (platform::OpenFile(base::LongPathForm(path, base::kMaxPathLimit), platform::FileAccess::kRead,
                         platform::FileDisposition::kOpenExisting,
                         platform::kShareRead | platform::kShareWrite,
                         file) != platform::kErrorSuccess) {
    return;  // no cache yet: nothing was sent before
  }
  std::string bytes;
  const platform::Win32Error error = ReadWholeFile(file, bytes);
  if (error == platform::kErrorSuccess) {
    handle.sentGuids = LinesOf(bytes);
  } else {
    // Opened but not read to its end: the set keeps what it held rather than a part of the file.
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to read sent guid cache %s 0x%x",
                     path, error);
  }
}

bool SaveSentGuids(const BackupHandle& handle, const std::string& folder) {
  if (folder.empty()) return false;
  const std::string path = CachePath(folder);
  const std::string temporary = path + ".new";
  // The entries already in the file stay: a load that failed (a file that could not be opened or
  // read for a moment) must not make this save forget the items sent by earlier runs. A file
  // that is there but cannot be read now is not replaced.
  std::set<std::string> entries = handle.sentGuids;
  platform::Win32Error error = ReadEntries(path, entries);
  TextFileWriter out;
  if (error == platform::kErrorSuccess) error = out.Open(temporary);
  if (error == platform::kErrorSuccess) {
    for (const std::string& guid : entries) {
      out.Write(guid);
      out.Write("\n");
    }
    out.FlushToDisk();
    out.Close();
    error = out.error();
    if (error == platform::kErrorSuccess) {
      error = platform::RenameReplacing(base::LongPathForm(temporary, base::kMaxPathLimit),
                                        base::LongPathForm(path, base::kMaxPathLimit));
    }
    if (error != platform::kErrorSuccess) {
      platform::RemoveFile(base::LongPathForm(temporary, base::kMaxPathLimit));
    }
  }
  if (error == platform::kErrorSuccess) return true;
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to save sent guid cache %s 0x%x",
                   path, error);
  return false;
}

}  // namespace package
