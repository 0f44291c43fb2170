// Where the offsets inside a zip count from. A zip may follow other bytes in its file (the program
// of a self-extracting archive, say); the offsets of its records then count from the start of the
// zip, which the end records give away: the central directory ends where they begin. The start is
// found as the zip library finds it, so that the entries it locates are read at the same places.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/file.h"

namespace archive {

// The position in `archive` from which its zip offsets count: 0 for a plain zip. Nothing when no
// end record is found or the one found does not fit the file.
std::optional<std::uint64_t> FindZipArchiveStart(platform::File& archive);

}  // namespace archive
