// The DOS time stamp of a zip member, from a file's last-write time as FileTimeToDosDateTime makes
// it: the FILETIME's calendar fields as they are (no time-zone change), seconds halved.
#pragma once

#include <cstdint>
#include <optional>

namespace archive {

// DOS date in the high 16 bits, DOS time in the low 16 bits; nothing for a time outside the
// years 1980 to 2107, which the format cannot hold. `fileTime` counts 100 ns from 1601-01-01.
std::optional<std::uint32_t> DosTimeStampFromFileTime(std::uint64_t fileTime);

// 1980-01-01 00:00:00, the earliest stamp, for times the format cannot hold.
inline constexpr std::uint32_t kEarliestDosTimeStamp = (1u << 5 | 1u) << 16;

}  // namespace archive
