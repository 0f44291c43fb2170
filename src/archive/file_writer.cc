/*
 * Two FileWriter sinks: one creates a file that must not exist yet and writes to it through the
 * platform layer, the other forwards writes to a caller's stream; each Write succeeds only when
 * every byte was taken.
 */
#include "archive/file_writer.h"

#include "base/long_path_form.h"

namespace archive {

bool WinIOWriter::Open() {
  platform::File file;
  if (platform::OpenFile(base::LongPathForm(path_, base::kCreateDirectoryLimit),
                         platform::FileAccess::kReadWrite, platform::FileDisposition::kCreateNew,
                         platform::kShareRead | platform::kShareDelete,
                         file) != platform::kErrorSuccess) {
    return false;
  }
  // file_ is replaced only after a successful open, so a failed Open leaves it untouched.
  file_ = std::move(file);
  return true;
}

void WinIOWriter::Close() { file_.Close(); }

bool WinIOWriter::Write(const void* data, std::uint32_t size) {
  std::uint32_t written = 0;
  return file_.Write(data, size, written) == platform::kErrorSuccess && written == size;
}

bool IStreamWriter::Write(const void* data, std::uint32_t size) {
  if (stream_ == nullptr) return false;
  std::uint32_t written = 0;
  return !Failed(stream_->Write(data, size, &written)) && written == size;
}

}  // namespace archive
