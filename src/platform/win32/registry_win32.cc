/*
 * Gives read-only access to keys under HKEY_LOCAL_MACHINE through the Registry interface.
 * HostRegistry hands out one process-wide Win32Registry, whose OpenLocalMachineKey opens a subkey
 * for reading and wraps it in a Win32RegistryKey that closes it when destroyed. QueryValue reads a
 * named value into the caller's buffer and reports the value's type and byte size.
 */
#include <windows.h>

#include <limits>

#include "platform/registry.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

class Win32RegistryKey final : public RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  ~Win32RegistryKey() override { ::RegCloseKey(key_); }
  Win32RegistryKey(const Win32RegistryKey&) = delete;
  Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

  Win32Error QueryValue(std::string_view name, RegistryValueType& type,
                        std::span<std::uint8_t> data, std::size_t& size) override {
    // A DWORD cannot describe a larger buffer to the API, so such a buffer is refused before the
    // query.
    if (data.size() > std::numeric_limits<DWORD>::max()) return kErrorInvalidParameter;
    const std::wstring wideName = win32::Wide(name);
    DWORD valueType = REG_NONE;
    DWORD byteCount = static_cast<DWORD>(data.size());
    // A null buffer would turn the query into a size request that succeeds; an empty one must
    // report ERROR_MORE_DATA for a value with data, as any too small buffer does.
    BYTE none = 0;
    const LSTATUS status = ::RegQueryValueExW(key_, wideName.c_str(), nullptr, &valueType,
                                              data.empty() ? &none : data.data(), &byteCount);
    // On ERROR_MORE_DATA, `size` holds the bytes the value needs, so a caller can retry with that
    // many; other errors leave type and size as they were.
    if (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
      type = valueType;
      size = byteCount;
    }
    return static_cast<Win32Error>(status);
  }

 private:
  HKEY key_;
};

class Win32Registry final : public Registry {
 public:
  Win32Error OpenLocalMachineKey(std::string_view subKey,
                                 std::unique_ptr<RegistryKey>& key) override {
    // The key is cleared first, so a failed open leaves no earlier key behind.
    key.reset();
    const std::wstring wideSubKey = win32::Wide(subKey);
    HKEY opened = nullptr;
    const LSTATUS status =
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, wideSubKey.c_str(), 0, KEY_READ, &opened);
    if (status != ERROR_SUCCESS) return static_cast<Win32Error>(status);
    key = std::make_unique<Win32RegistryKey>(opened);
    return kErrorSuccess;
  }
};

}  // namespace

Registry& HostRegistry() {
  static Win32Registry registry;
  return registry;
}

}  // namespace platform
