#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file.h"
#include "platform/posix/errno_to_win32.h"
#include "platform/posix/native_path.h"

namespace platform {

using posix::ErrnoContext;
using posix::NativePath;
using posix::Win32ErrorFromErrno;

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
  if (handle_ != kInvalid) ::close(static_cast<int>(std::exchange(handle_, kInvalid)));
}

Win32Error File::WriteAll(std::string_view data) {
  if (!IsOpen()) return kErrorInvalidHandle;
  while (!data.empty()) {
    const ssize_t written = ::write(static_cast<int>(handle_), data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return kErrorSuccess;
}

Win32Error MakeDirectory(const std::string& path) {
  std::string native;
  if (Win32Error error = NativePath(path, native)) return error;
  if (::mkdir(native.c_str(), 0700) == 0) return kErrorSuccess;
  return Win32ErrorFromErrno(errno, ErrnoContext::kDirectory);
}

Win32Error OpenForAppend(const std::string& path, File& file) {
  std::string native;
  if (Win32Error error = NativePath(path, native)) return error;
  const int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Win32ErrorFromErrno(errno, ErrnoContext::kCreatedFile);
  file = File(fd);
  return kErrorSuccess;
}

}  // namespace platform
