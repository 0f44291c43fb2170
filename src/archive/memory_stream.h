// A growable stream in memory, owned by the stream and freed with its last reference: the target
// into which an archived file is extracted when it cannot be written to disk directly.
#pragma once

#include <cstdint>
#include <span>

#include "archive/stream.h"

namespace archive {

// Sets `*stream` to a new, empty memory stream with one reference. Returns kSOk, kEPointer for a
// null out-pointer or kEOutOfMemory.
archive::HResult CreateMemoryStream(archive::IStream** stream);

// The bytes held by a stream made by CreateMemoryStream (valid until the stream is written to or
// released). kEInvalidArg for any other stream.
archive::HResult GetMemoryStreamBytes(archive::IStream* stream,
                                      std::span<const std::uint8_t>* bytes);

}  // namespace archive
