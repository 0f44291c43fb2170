// COM-style result codes of the stream objects, as 32-bit values of our own so that both targets
// report the same numbers.
#pragma once

#include <cstdint>

#include "platform/win32_error.h"

namespace archive {

using HResult = std::int32_t;

inline constexpr HResult kSOk = 0;
inline constexpr HResult kSFalse = 1;
inline constexpr HResult kENotImpl = static_cast<HResult>(0x80004001);
inline constexpr HResult kENoInterface = static_cast<HResult>(0x80004002);
inline constexpr HResult kEPointer = static_cast<HResult>(0x80004003);
inline constexpr HResult kEFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kEOutOfMemory = static_cast<HResult>(0x8007000E);
inline constexpr HResult kEInvalidArg = static_cast<HResult>(0x80070057);
inline constexpr HResult kStgEInvalidFunction = static_cast<HResult>(0x80030001);

inline constexpr bool Failed(HResult result) { return result < 0; }
inline constexpr bool Succeeded(HResult result) { return result >= 0; }

// HRESULT_FROM_WIN32: 0x80070000 with the low 16 bits of a positive error. A code that is already
// negative (an HRESULT) passes through; 0 stays 0.
inline constexpr HResult HResultFromWin32(platform::Win32Error error) {
  const auto value = static_cast<HResult>(error);
  if (value <= 0) return value;
  return static_cast<HResult>(0x80070000u | (error & 0xFFFFu));
}

}  // namespace archive
