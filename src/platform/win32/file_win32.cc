#include <windows.h>

#include <utility>

#include "platform/file.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::Wide;

namespace {

HANDLE AsHandle(File::NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kInvalid)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kInvalid);
  }
  return *this;
}

File::~File() { Close(); }

void File::Close() {
  if (handle_ != kInvalid) ::CloseHandle(AsHandle(std::exchange(handle_, kInvalid)));
}

Win32Error File::WriteAll(std::string_view data) {
  if (!IsOpen()) return kErrorInvalidHandle;
  while (!data.empty()) {
    const DWORD chunk = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(AsHandle(handle_), data.data(), chunk, &written, nullptr)) {
      return ::GetLastError();
    }
    data.remove_prefix(written);
  }
  return kErrorSuccess;
}

Win32Error MakeDirectory(const std::string& path) {
  if (::CreateDirectoryW(Wide(path).c_str(), nullptr)) return kErrorSuccess;
  return ::GetLastError();
}

Win32Error OpenForAppend(const std::string& path, File& file) {
  HANDLE handle = ::CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  file = File(reinterpret_cast<File::NativeHandle>(handle));
  return kErrorSuccess;
}

}  // namespace platform
