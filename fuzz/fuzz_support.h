// What the fuzzers share: a private scratch folder per process (also the data folder, so that the
// log stays out of the way), file helpers and the check that ends a run with a crash report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// Aborts (a finding) when `condition` is false; `what` goes to stderr first.
void Check(bool condition, const char* what);

// The process's scratch folder, made on first use under $TMPDIR (else /tmp) and removed at exit.
// It is also the data folder ($STATE_DIRECTORY), whose "log.txt" is a folder: log lines are
// formatted as usual and then dropped, so that a long run does not fill the disk.
const std::string& ScratchFolder();

// `name` inside the scratch folder.
std::string ScratchPath(std::string_view name);

// Replaces the file at `path` with `bytes`.
void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size);

// The file's bytes; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Removes whatever is at `path` (a folder with its content).
void RemoveAll(const std::string& path);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsWellFormedUtf8(std::string_view text);

// Reads the fuzzer's input as a series of pieces: a length byte then that many bytes (the rest
// when fewer are left).
class InputPieces {
 public:
  InputPieces(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  std::uint8_t Byte();
  std::uint32_t Number();  // four bytes, little-endian (0 for missing ones)
  std::string Piece();
  std::string Rest();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace fuzz
