/*
 * Shared helpers for the fuzzers: a check that prints what failed and aborts, a scratch folder
 * made once per process and removed at exit, whole-file write and read, a strict UTF-8 test, and
 * InputPieces, which hands out the fuzz input as bytes, numbers and length-prefixed pieces. The
 * first call to ScratchFolder also sets STATE_DIRECTORY to that folder, so the variable holds it
 * only after that call.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fuzz {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

namespace {

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchFolder(), ignored);
}

std::string MakeScratch() {
  const char* parent = std::getenv("TMPDIR");
  std::string pattern = std::string(parent != nullptr && *parent != '\0' ? parent : "/tmp") +
                        "/vaultlift-fuzz-XXXXXX";
  Check(mkdtemp(pattern.data()) != nullptr, "scratch folder created");
  std::filesystem::create_directory(pattern + "/log.txt");
  setenv("STATE_DIRECTORY", pattern.c_str(), 1);
  return pattern;
}

}  // namespace

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::string made = MakeScratch();
    return made;
  }();
  // A function-local static is initialised once, so RemoveScratch is registered with atexit only
  // on the first call, after the folder exists.
  static const bool registered = std::atexit(RemoveScratch) == 0;
  (void)registered;
  return folder;
}

std::string ScratchPath(std::string_view name) { return ScratchFolder() + "/" + std::string(name); }

void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  // Checked after close, so a failure while flushing the written bytes also aborts.
  Check(static_cast<bool>(out), "input file written");
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching the end sets eof and fail, which is expected, so only bad counts as a read error.
  return !in.bad();
}

void RemoveAll(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

bool IsWellFormedUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07u;
    } else {
      return false;
    }
    // A sequence cut short by the end of the text is rejected.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      value = (value << 6) | (next & 0x3Fu);
    }
    // Leads C0 and C1 never reach here, so this rejects the overlong 3- and 4-byte forms (E0 80 80
    // gives 0 < 0x800), surrogates, and F4 90 80 80 and above (0x110000).
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::uint8_t InputPieces::Byte() {
  // Past the end every byte reads as zero, so Number on short input fills its high bytes with
  // zeros.
  if (size_ == 0) return 0;
  const std::uint8_t value = *data_;
  ++data_;
  --size_;
  return value;
}

std::uint32_t InputPieces::Number() {
  std::uint32_t value = 0;
  // Little-endian: bytes 01 02 then end give 0x0201.
  for (int shift = 0; shift < 32; shift += 8) value |= static_cast<std::uint32_t>(Byte()) << shift;
  return value;
}

std::string InputPieces::Piece() {
  const std::size_t wanted = Byte();
  // The length byte counts at most 255 bytes and is cut to what remains: with 3 bytes left and 10
  // wanted, 3 are taken.
  const std::size_t taken = wanted < size_ ? wanted : size_;
  std::string piece(reinterpret_cast<const char*>(data_), taken);
  data_ += taken;
  size_ -= taken;
  return piece;
}

std::string InputPieces::Rest() {
  std::string rest(reinterpret_cast<const char*>(data_), size_);
  data_ += size_;
  size_ = 0;
  return rest;
}

}  // namespace fuzz
