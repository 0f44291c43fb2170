#include "package/metadata_writer.h"

#include <utility>

#include "base/long_path_form.h"
#include "package/file_list_entry.h"

namespace package {
namespace {

// Text is collected and handed to the file in pieces of about this size: one write call per
// piece instead of one per line.
constexpr std::size_t kFlushSize = 64 * 1024;

}  // namespace

MetadataWriter::~MetadataWriter() { Close(); }

platform::Win32Error MetadataWriter::Open(const std::string& path) {
  Close();
  buffer_.clear();
  error_ = platform::kErrorSuccess;
  fileListHasEntry_ = false;
  platform::File file;
  const platform::Win32Error error = platform::OpenFile(
      base::LongPathForm(path, base::kMaxPathLimit), platform::FileAccess::kWrite,
      platform::FileDisposition::kCreateAlways, platform::kShareRead, file);
  if (error != platform::kErrorSuccess) {
    Fail(error);
    return error;
  }
  file_ = std::move(file);
  return platform::kErrorSuccess;
}

void MetadataWriter::Write(std::string_view text) {
  if (!file_.IsOpen()) Fail(platform::kErrorInvalidHandle);
  if (error_ != platform::kErrorSuccess) return;
  for (const char c : text) {
    if (c == '\n') buffer_ += '\r';
    buffer_ += c;
  }
  if (buffer_.size() >= kFlushSize) Flush();
}

void MetadataWriter::StartFileList() {
  Write("\t\t\"FileList\" :  [ ");
  fileListHasEntry_ = false;
}

void MetadataWriter::SeparateFileListEntry() {
  if (fileListHasEntry_) Write(",");
  fileListHasEntry_ = true;
}

void MetadataWriter::EndFileList() { Write("\n\t\t]\n"); }

bool MetadataWriter::Close() {
  if (!file_.IsOpen()) return false;
  Flush();
  file_.Close();
  return error_ == platform::kErrorSuccess;
}

void MetadataWriter::FileRestored(const quarantine::FileRows& rows, std::size_t rowIndex,
                                  const std::string& restoredPath) {
  WriteFileListEntry(*this, rows, rowIndex, restoredPath);
}

void MetadataWriter::Flush() {
  if (error_ == platform::kErrorSuccess && !buffer_.empty()) Fail(file_.WriteAll(buffer_));
  buffer_.clear();
}

void MetadataWriter::Fail(platform::Win32Error error) {
  if (error_ == platform::kErrorSuccess) error_ = error;
}

}  // namespace package
