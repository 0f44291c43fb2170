// The sink into which the restore extracts an archived file: a new file that no symbolic link
// can move elsewhere (see platform/confined_file.h).
#pragma once

#include <cstdint>
#include <string>

#include "archive/file_writer.h"
#include "platform/file.h"

namespace quarantine {

class ConfinedFileWriter : public archive::FileWriter {
 public:
  explicit ConfinedFileWriter(std::string path) : path_(std::move(path)) {}

  // Creates the file new (an existing one makes it fail), read-write, shared for reading and
  // deleting, as the archive's WinIOWriter does.
  bool Open() override;
  void Close() override;
  bool Write(const void* data, std::uint32_t size) override;

  // Whether Open made the file: only then is a file left by a failed extraction this sink's own.
  bool created() const { return created_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  platform::File file_;
  bool created_ = false;
};

}  // namespace quarantine
