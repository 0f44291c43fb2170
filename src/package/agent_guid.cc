#include "package/agent_guid.h"

#include <array>
#include <cstdint>
#include <memory>

#include "base/log.h"
#include "platform/text.h"

namespace package {

namespace {

// The UTF-16LE string in the first `size` bytes of `data`, up to its first zero character.
std::string TextOfRegistryString(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  for (std::size_t at = 0; at + 1 < size; at += 2) {
    const char16_t unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return platform::Utf16ToUtf8(units);
}

// Empty data, or an even count of bytes whose last character is zero.
bool IsTerminatedString(platform::RegistryValueType type, const std::uint8_t* data,
                        std::size_t size) {
  if (type != platform::kRegSz && type != platform::kRegExpandSz) return false;
  if (size == 0) return true;
  return size % 2 == 0 && data[size - 2] == 0 && data[size - 1] == 0;
}

}  // namespace

std::string GetAgentGuid(platform::Registry& registry) {
  std::unique_ptr<platform::RegistryKey> key;
  const platform::Win32Error opened = registry.OpenLocalMachineKey(kAgentRegistryKey, key);
  if (opened != platform::kErrorSuccess) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Unable to open KA registry key, 0x%x",
                     opened);
    return {};
  }
  // The whole buffer may be used: a value of 49 characters and its terminator fills it exactly
  // and is taken, since nothing of it is lost.
  std::array<std::uint8_t, kAgentGuidBufferBytes> buffer{};
  platform::RegistryValueType type = platform::kRegNone;
  std::size_t size = 0;
  platform::Win32Error error = key->QueryValue(kAgentGuidValueName, type, buffer, size);
  if (error == platform::kErrorSuccess &&
      (size > buffer.size() || !IsTerminatedString(type, buffer.data(), size))) {
    error = platform::kErrorInvalidData;
  }
  if (error != platform::kErrorSuccess) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Unable to read KA registry key, 0x%x",
                     error);
    return {};
  }
  return TextOfRegistryString(buffer.data(), size);
}

std::string GetAgentGuid() { return GetAgentGuid(platform::HostRegistry()); }

}  // namespace package
