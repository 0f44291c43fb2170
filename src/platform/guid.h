// Fresh random GUIDs (CoCreateGuid on Windows; a random version-4 GUID on POSIX hosts).
#pragma once

#include <array>
#include <cstdint>

#include "platform/win32_error.h"

namespace platform {

// A GUID's 16 bytes in the order the GUID structure keeps them in memory (Data1 and the two
// 16-bit fields little-endian, then the eight bytes of Data4).
struct Guid {
  std::array<std::uint8_t, 16> bytes{};
};

// Makes a new GUID. Returns 0 and fills `guid`, or the error.
Win32Error CreateGuid(Guid& guid);

}  // namespace platform
