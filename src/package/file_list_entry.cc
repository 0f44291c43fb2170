/*
 * Builds one FileList entry of the metadata file for a restored file. It reads the original path,
 * the three file times and the actor process from the item's quarantine file rows, and computes
 * MD5 and SHA-256 over the restored copy. The whole entry is assembled in a string before any of
 * it reaches the MetadataWriter.
 */
#include "package/file_list_entry.h"

#include <algorithm>

#include "archive/file_digests.h"
#include "base/long_path_form.h"
#include "package/json_text.h"
#include "platform/file.h"
#include "quarantine/backup/file_row_column.h"

namespace package {
namespace {

// Each backslash becomes a forward slash, so "C:\Tools\a.exe" becomes "C:/Tools/a.exe"; the file
// name lookup and the actor path in the entry both rely on this.
std::string WithForwardSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The last component of a Windows path: the text after its last "\" or "/".
std::string FileNameOf(const std::string& originalPath) {
  const std::string path = WithForwardSlashes(originalPath);
  const std::size_t slash = path.rfind('/');
  // With no separator the whole path is the name; "C:\dir\a.txt" gives "a.txt".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

archive::DigestTexts DigestsOf(const std::string& restoredPath) {
  archive::DigestTexts texts;
  platform::File file;
  // A failed open skips the digest step, leaving both texts empty for the "N/A" step below.
  if (platform::OpenFile(base::LongPathForm(restoredPath, base::kMaxPathLimit),
                         platform::FileAccess::kRead, platform::FileDisposition::kOpenExisting,
                         platform::kShareRead | platform::kShareWrite,
                         file) == platform::kErrorSuccess) {
    archive::ComputeFileDigests(texts, file);
  }
  if (texts.md5.empty()) texts.md5 = "N/A";
  if (texts.sha256.empty()) texts.sha256 = "N/A";
  return texts;
}

}  // namespace

void WriteFileListEntry(MetadataWriter& out, const quarantine::FileRows& rows, std::size_t rowIndex,
                        const std::string& restoredPath) {
  using quarantine::FileColumn;
  const archive::DigestTexts digests = DigestsOf(restoredPath);
  // Each time column is read as a 64-bit integer and written as its decimal number, unquoted.
  const auto time = [&](FileColumn column) {
    return std::to_string(quarantine::FileColumnValue(rows, rowIndex, column).Int64());
  };

  std::string entry = "\n\t\t\t{ ";
  entry += "\"FileName\" : " +
           JsonString(FileNameOf(
               quarantine::FileColumnValue(rows, rowIndex, quarantine::kFileOriginalPath).Text())) +
           " ,";
  entry += "\"CreateTime\" : " + time(quarantine::kFileCreateTime) + ", ";
  entry += "\"ModifyTime\" : " + time(quarantine::kFileModifyTime) + ", ";
  entry += "\"AccessTime\" : " + time(quarantine::kFileAccessTime) + ", ";
  entry += "\"MD5\" : " + JsonString(digests.md5) + ", ";
  entry += "\"SHA256\" : " + JsonString(digests.sha256) + ", ";
  entry +=
      "\"ActorProcessName\" : " +
      JsonString(WithForwardSlashes(
          quarantine::FileColumnValue(rows, rowIndex, quarantine::kFileActorProcessName).Text()));
  entry += " }";

  // The separating comma must precede the entry, so each entry starts on its own line three tabs
  // in, after any earlier one's comma.
  out.SeparateFileListEntry();
  out.Write(entry);
}

}  // namespace package
