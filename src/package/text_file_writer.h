// A text file written by the program (the metadata, the report, the sent-GUID cache): UTF-8 text
// through the platform file layer, every "\n" stored as CR LF, no byte-order mark. It remembers
// the first failure, so that a file that was not written completely is known when it is closed.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/win32_error.h"

namespace package {

class TextFileWriter final {
 public:
  TextFileWriter() = default;
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;
  // Closes the file; a failure at that point is lost, so callers that care call Close.
  ~TextFileWriter();

  // Creates the file at `path` (its long form is taken when it is too long), or truncates it, and
  // starts with no failure. A file already open is closed first. Returns 0 or the error, which is
  // also remembered.
  platform::Win32Error Open(const std::string& path);

  // Appends `text` (UTF-8), every "\n" as CR LF. Does nothing after a failure; without an open
  // file it is a failure.
  void Write(std::string_view text);

  // Hands what is buffered to the file and asks the system to put the file's data on the disk
  // (before the file is renamed over another, say). A failure is remembered.
  void FlushToDisk();

  // Writes out what is buffered and closes the file. True when the file was opened and every
  // piece since then reached it.
  bool Close();

  bool IsOpen() const { return file_.IsOpen(); }

  // The first failure since Open (0 while there was none).
  platform::Win32Error error() const { return error_; }

 private:
  void Flush();
  void Fail(platform::Win32Error error);

  platform::File file_;
  std::string buffer_;  // text not yet handed to the file
  platform::Win32Error error_ = platform::kErrorSuccess;
};

}  // namespace package
