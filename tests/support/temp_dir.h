// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A path inside the folder, as UTF-8 text.
  std::string Child(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// A UTF-8 path text as a path (std::filesystem reads narrow text in the ANSI code page on Windows).
std::filesystem::path Utf8Path(const std::string& utf8);

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

// Writes `bytes` to `path`, replacing it.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testing_support
