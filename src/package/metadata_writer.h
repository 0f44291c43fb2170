// The metadata file being written ("quarantined_metadata.json"): a text file (UTF-8, every "\n"
// stored as CR LF, the first failure remembered) that also knows whether the FileList being
// written already holds an entry. The restore tells it about every file it restored, and it
// writes that file's entry into the open FileList.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "package/text_file_writer.h"
#include "platform/win32_error.h"
#include "quarantine/backup/restore_files.h"

namespace package {

class MetadataWriter final : public quarantine::RestoredFileListener {
 public:
  MetadataWriter() = default;
  MetadataWriter(const MetadataWriter&) = delete;
  MetadataWriter& operator=(const MetadataWriter&) = delete;

  // Creates the file at `path`, or truncates it, and starts with no failure. A file already open
  // is closed first. Returns 0 or the error, which is also remembered.
  platform::Win32Error Open(const std::string& path);

  // Appends `text`, every "\n" as CR LF. Does nothing after a failure; without an open file it
  // is a failure.
  void Write(std::string_view text) { file_.Write(text); }

  // Starts an item's file list: two tabs, "FileList" quoted, " : " and " [ ". It holds no entry
  // yet.
  void StartFileList();
  // Called before each entry: the comma that separates it from the entry before, if any.
  void SeparateFileListEntry();
  // Ends the file list: a line break, two tabs, "]" and a line break.
  void EndFileList();

  // Writes out what is buffered and closes the file. True when the file was opened and every
  // piece since then reached it.
  bool Close() { return file_.Close(); }

  // The first failure since Open (0 while there was none).
  platform::Win32Error error() const { return file_.error(); }

  // quarantine::RestoredFileListener: writes the restored file's entry (WriteFileListEntry).
  void FileRestored(const quarantine::FileRows& rows, std::size_t rowIndex,
                    const std::string& restoredPath) override;

 private:
  TextFileWriter file_;  // closed (a failure then lost) when the writer goes away
  bool fileListHasEntry_ = false;
};

}  // namespace package
