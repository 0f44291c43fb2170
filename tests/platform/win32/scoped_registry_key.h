// A key under HKEY_LOCAL_MACHINE that a test creates with its values and removes again, with
// every parent key that it had to create.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/wide.h"

namespace testing_support {

class ScopedRegistryKey {
 public:
  // Creates `subKey` and its missing parents. existedBefore() tells whether it was already there
  // (then nothing is created or removed, and tests should not change it).
  explicit ScopedRegistryKey(const std::string& subKey) {
    std::wstring path = platform::win32::Wide(subKey);
    HKEY probe = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS) {
      ::RegCloseKey(probe);
      existedBefore_ = true;
      return;
    }
    // Every missing key on the way, outermost first.
    std::wstring::size_type end = 0;
    while (end != std::wstring::npos) {
      end = path.find(L'\\', end + 1);
      const std::wstring part = path.substr(0, end);
      if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, part.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS) {
        ::RegCloseKey(probe);
        continue;
      }
      if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, part.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &probe, nullptr) != ERROR_SUCCESS) {
        return;
      }
      ::RegCloseKey(probe);
      created_.push_back(part);
    }
    ok_ =
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key_) == ERROR_SUCCESS;
  }

  ~ScopedRegistryKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, it->c_str());
    }
  }
  ScopedRegistryKey(const ScopedRegistryKey&) = delete;
  ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;

  bool existedBefore() const { return existedBefore_; }
  // True when the key was created and can take values.
  bool ok() const { return ok_; }

  // Stores exactly `data`. (RegSetValueExW counts a string's terminator itself when the caller
  // left it out and a zero character follows the data in memory; a guard after the copy keeps
  // an unterminated string unterminated.)
  bool SetValue(const std::string& name, DWORD type, const std::vector<std::uint8_t>& data) {
    const std::wstring wideName = platform::win32::Wide(name);
    std::vector<std::uint8_t> guarded(data);
    guarded.insert(guarded.end(), {0xff, 0xff});
    return ::RegSetValueExW(key_, wideName.c_str(), 0, type, guarded.data(),
                            static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  }

 private:
  HKEY key_ = nullptr;
  bool existedBefore_ = false;
  bool ok_ = false;
  std::vector<std::wstring> created_;
};

}  // namespace testing_support
