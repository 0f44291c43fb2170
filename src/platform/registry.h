// Read access to the registry's local-machine hive, shaped after RegOpenKeyExW /
// RegQueryValueExW / RegCloseKey. POSIX hosts have no registry: every open fails with
// ERROR_FILE_NOT_FOUND.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/win32_error.h"

namespace platform {

// Results a value query reports besides the common ones.
inline constexpr Win32Error kErrorInvalidData = 13;  // ERROR_INVALID_DATA
inline constexpr Win32Error kErrorMoreData = 234;    // ERROR_MORE_DATA

// Value types, with the Win32 numbers (REG_*).
using RegistryValueType = std::uint32_t;
inline constexpr RegistryValueType kRegNone = 0;
inline constexpr RegistryValueType kRegSz = 1;
inline constexpr RegistryValueType kRegExpandSz = 2;
inline constexpr RegistryValueType kRegBinary = 3;
inline constexpr RegistryValueType kRegDword = 4;
inline constexpr RegistryValueType kRegMultiSz = 7;

// An open key; destroying it closes the key.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;

  // Reads the value `name` (UTF-8) as raw bytes (string values are UTF-16LE, as stored).
  // On success `type` is its type, the bytes are in `data` and `size` is their count. When
  // `data` is too small the result is ERROR_MORE_DATA, `type` is set and `size` is the count the
  // value needs; other failures (ERROR_FILE_NOT_FOUND for a missing value) leave both unset.
  virtual Win32Error QueryValue(std::string_view name, RegistryValueType& type,
                                std::span<std::uint8_t> data, std::size_t& size) = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;

  // Opens HKEY_LOCAL_MACHINE\`subKey` (UTF-8, "\"-separated) for reading (KEY_READ, the default
  // registry view). On success `key` holds it; on failure it is reset.
  virtual Win32Error OpenLocalMachineKey(std::string_view subKey,
                                         std::unique_ptr<RegistryKey>& key) = 0;
};

// The registry of this host.
Registry& HostRegistry();

}  // namespace platform
