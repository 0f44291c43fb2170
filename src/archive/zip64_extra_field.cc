/*
 * Widens a central directory entry's 32-bit values from its zip64 extra-field block.
 * FindZip64Block walks the blocks of the extra field, and each marked value then takes the next
 * eight bytes of that block. The results go into a copy, which replaces `extent` only when every
 * marked value was read.
 */
#include "archive/zip64_extra_field.h"

#include <optional>

#include "archive/zip_record_bytes.h"

namespace archive {
namespace {

constexpr std::uint16_t kZip64FieldId = 0x0001;
constexpr std::size_t kBlockHeaderSize = 4;  // header ID and data size, 16 bits each
constexpr std::uint64_t kFirstUnreachable = std::uint64_t{1} << 63;

// The data of the first zip64 block of an extra field.
std::optional<std::span<const std::uint8_t>> FindZip64Block(
    std::span<const std::uint8_t> extraField) {
  // Each block is a four-byte header and then its data; fewer than four remaining bytes end the
  // search.
  while (extraField.size() >= kBlockHeaderSize) {
    const std::uint16_t id = ZipField16(extraField.data());
    const std::uint16_t size = ZipField16(extraField.data() + 2);
    extraField = extraField.subspan(kBlockHeaderSize);
    // A block that claims more bytes than remain ends the search instead of being skipped.
    if (size > extraField.size()) return std::nullopt;
    if (id == kZip64FieldId) return extraField.first(size);
    extraField = extraField.subspan(size);
  }
  return std::nullopt;
}

}  // namespace

bool ApplyZip64ExtraField(std::span<const std::uint8_t> extraField, ZipEntryExtent& extent) {
  if (extent.uncompressedSize != kZip64Marker && extent.compressedSize != kZip64Marker &&
      extent.localHeaderOffset != kZip64Marker) {
    return true;
  }
  std::optional<std::span<const std::uint8_t>> block = FindZip64Block(extraField);
  if (!block) return false;
  ZipEntryExtent widened = extent;
  // The order is fixed. If only compressedSize and localHeaderOffset are marked, bytes 0 to 7 of
  // the block go to the compressed size and bytes 8 to 15 to the offset.
  for (std::uint64_t* value :
       {&widened.uncompressedSize, &widened.compressedSize, &widened.localHeaderOffset}) {
    if (*value != kZip64Marker) continue;
    if (block->size() < sizeof(std::uint64_t)) return false;
    *value = ZipField64(block->data());
    if (*value >= kFirstUnreachable) return false;
    *block = block->subspan(sizeof(std::uint64_t));
  }
  extent = widened;
  return true;
}

}  // namespace archive
