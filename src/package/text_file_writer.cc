/*
 * Buffers text with each LF turned into CR LF and hands it to a platform file once 64 KiB or more
 * has gathered, and again at close. Open resets the buffer and the remembered error; Write and
 * FlushToDisk feed the file; Close reports whether any step failed. Fail keeps only the first
 * error.
 */
#include "package/text_file_writer.h"

#include <utility>

#include "base/long_path_form.h"

namespace package {
namespace {

// Text is collected and handed to the file in pieces of about this size: one write call per
// piece instead of one per line.
constexpr std::size_t kFlushSize = 64 * 1024;

}  // namespace

TextFileWriter::~TextFileWriter() { Close(); }

platform::Win32Error TextFileWriter::Open(const std::string& path) {
  Close();
  buffer_.clear();
  error_ = platform::kErrorSuccess;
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

void TextFileWriter::Write(std::string_view text) {
  if (!file_.IsOpen()) Fail(platform::kErrorInvalidHandle);
  if (error_ != platform::kErrorSuccess) return;
  for (const char c : text) {
    // "a\nb" is stored as "a\r\nb"; a "\r\n" already in the text becomes "\r\r\n".
    if (c == '\n') buffer_ += '\r';
    buffer_ += c;
  }
  if (buffer_.size() >= kFlushSize) Flush();
}

void TextFileWriter::FlushToDisk() {
  if (!file_.IsOpen()) Fail(platform::kErrorInvalidHandle);
  Flush();
  // The disk flush is asked for only when every write before it succeeded.
  if (error_ == platform::kErrorSuccess) Fail(file_.FlushToDisk());
}

bool TextFileWriter::Close() {
  if (!file_.IsOpen()) return false;
  Flush();
  file_.Close();
  return error_ == platform::kErrorSuccess;
}

void TextFileWriter::Flush() {
  if (error_ == platform::kErrorSuccess && !buffer_.empty()) Fail(file_.WriteAll(buffer_));
  // Cleared whether or not the write succeeded; after a failure the text is dropped.
  buffer_.clear();
}

void TextFileWriter::Fail(platform::Win32Error error) {
  // Only the first error is kept, and a success code changes nothing, so call results can be
  // handed in directly.
  if (error_ == platform::kErrorSuccess) error_ = error;
}

}  // namespace package
