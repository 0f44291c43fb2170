/*
 * Opens a new confined file as the archive sink and writes extracted bytes into it; created_ marks
 * a file this writer made, so only that file is removed after a failed extraction.
 */
#include "quarantine/backup/confined_file_writer.h"

#include "base/long_path_form.h"
#include "platform/confined_file.h"
#include "platform/reparse_point.h"

namespace quarantine {

bool ConfinedFileWriter::Open() {
  platform::File file;
  if (platform::CreateConfinedFile(
          base::LongPathForm(path_, base::kCreateDirectoryLimit), platform::FileAccess::kReadWrite,
          platform::FileDisposition::kCreateNew, platform::kShareRead | platform::kShareDelete,
          platform::kFileAttributeNormal, file) != platform::kErrorSuccess) {
    return false;
  }
  file_ = std::move(file);
  created_ = true;
  return true;
}

void ConfinedFileWriter::Close() { file_.Close(); }

bool ConfinedFileWriter::Write(const void* data, std::uint32_t size) {
  std::uint32_t written = 0;
  // A partial write fails just as an error code does.
  return file_.Write(data, size, written) == platform::kErrorSuccess && written == size;
}

}  // namespace quarantine
