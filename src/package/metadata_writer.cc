/*
 * Implements MetadataWriter's FileList handling: a flag records whether the open list already
 * holds an entry, and each restored file reported through FileRestored is written as one entry.
 */
#include "package/metadata_writer.h"

#include "package/file_list_entry.h"

namespace package {

platform::Win32Error MetadataWriter::Open(const std::string& path) {
  fileListHasEntry_ = false;
  return file_.Open(path);
}

void MetadataWriter::StartFileList() {
  Write("\t\t\"FileList\" :  [ ");
  fileListHasEntry_ = false;
}

void MetadataWriter::SeparateFileListEntry() {
  // The first entry after StartFileList gets no comma; every later one does.
  if (fileListHasEntry_) Write(",");
  fileListHasEntry_ = true;
}

void MetadataWriter::EndFileList() { Write("\n\t\t]\n"); }

void MetadataWriter::FileRestored(const quarantine::FileRows& rows, std::size_t rowIndex,
                                  const std::string& restoredPath) {
  WriteFileListEntry(*this, rows, rowIndex, restoredPath);
}

}  // namespace package
