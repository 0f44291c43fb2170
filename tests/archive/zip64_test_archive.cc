/*
 * Rewrites a comment-less zip into its zip64 form. Everything before the central directory is
 * copied unchanged. Zip64Entry rebuilds each directory entry, and a zip64 end record, its locator
 * and an end record of markers follow. The end record must fill the last 22 bytes, since its entry
 * count and directory offset drive the rebuild.
 */
#include "archive/zip64_test_archive.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace testing_support {
namespace {

constexpr std::uint32_t kMarker = 0xFFFFFFFFu;
constexpr std::size_t kCentralEntrySize = 46;
constexpr std::size_t kEndSize = 22;

// Reads little-endian, so bytes 50 4B 05 06 give 0x06054b50; at() throws std::out_of_range past
// the end.
std::uint64_t Field(const std::string& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

// Writes the low byte first and drops the high bytes that do not fit: Le(45, 2) is 2D 00.
void SetField(std::string& bytes, std::size_t at, int size, std::uint64_t value) {
  for (int i = 0; i < size; ++i)
    bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(value >> (8 * i));
}

std::string Le(std::uint64_t value, int size) {
  std::string out(static_cast<std::size_t>(size), '\0');
  SetField(out, 0, size, value);
  return out;
}

// One central directory entry in the zip64 form.
std::string Zip64Entry(const std::string& entry, const Zip64Form& form) {
  const std::size_t nameLength = Field(entry, 28, 2);
  const std::size_t extraLength = Field(entry, 30, 2);
  std::string fixed = entry.substr(0, kCentralEntrySize);
  const std::string name = entry.substr(kCentralEntrySize, nameLength);
  std::string extra = entry.substr(kCentralEntrySize + nameLength, extraLength);
  const std::string comment = entry.substr(kCentralEntrySize + nameLength + extraLength);

  std::string zip64;  // the values in the field's order
  const std::pair<bool, std::size_t> values[] = {
      {form.uncompressedSize, 24}, {form.compressedSize, 20}, {form.localHeaderOffset, 42}};
  // Offsets 24, 20 and 42 hold the uncompressed size, the compressed size and the local header
  // offset, the same order the zip64 field keeps.
  for (const auto& [move, at] : values) {
    if (!move) continue;
    zip64 += Le(Field(fixed, at, 4), 8);
    SetField(fixed, at, 4, kMarker);
  }
  // Header ID 1 is the zip64 field; with zip64Field false the markers stay but point at nothing.
  if (form.zip64Field && !zip64.empty()) extra += Le(1, 2) + Le(zip64.size(), 2) + zip64;
  SetField(fixed, 6, 2, 45);  // version needed to extract: zip64
  SetField(fixed, 30, 2, extra.size());
  return fixed + name + extra + comment;
}

}  // namespace

std::string ToZip64Form(const std::string& zip, const Zip64Form& form) {
  const std::size_t end = zip.size() - kEndSize;
  if (zip.size() < kEndSize || Field(zip, end, 4) != 0x06054b50) {
    throw std::invalid_argument("not a zip without a comment");
  }
  const std::uint64_t entries = Field(zip, end + 10, 2);
  const std::size_t directoryStart = Field(zip, end + 16, 4);
  std::string out = zip.substr(0, directoryStart);
  for (std::size_t at = directoryStart, i = 0; i < entries; ++i) {
    const std::size_t size = kCentralEntrySize + Field(zip, at + 28, 2) + Field(zip, at + 30, 2) +
                             Field(zip, at + 32, 2);
    out += Zip64Entry(zip.substr(at, size), form);
    at += size;
  }
  // Measured in the output, since the added extra fields lengthen the directory.
  const std::size_t directorySize = out.size() - directoryStart;
  const std::size_t zip64End = out.size();
  // Zip64 end record: 44 bytes after its size field, versions 45, disks 0, then the counts, the
  // directory size and the directory offset.
  out += Le(0x06064b50, 4) + Le(44, 8) + Le(45, 2) + Le(45, 2) + Le(0, 4) + Le(0, 4) +
         Le(entries, 8) + Le(entries, 8) + Le(directorySize, 8) + Le(directoryStart, 8);
  out += Le(0x07064b50, 4) + Le(0, 4) + Le(zip64End, 8) + Le(1, 4);
  // Counts of 0xFFFF and marker offsets send readers on to the zip64 end record.
  out += Le(0x06054b50, 4) + Le(0, 2) + Le(0, 2) + Le(0xFFFF, 2) + Le(0xFFFF, 2) + Le(kMarker, 4) +
         Le(kMarker, 4) + Le(0, 2);
  return out;
}

}  // namespace testing_support
