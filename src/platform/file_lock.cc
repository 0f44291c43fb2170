// The parts of FileLock that do not depend on the OS; Release() and the locking live in posix/ and
// win32/.
#include "platform/file_lock.h"

#include <utility>

namespace platform {

FileLock::FileLock(FileLock&& other) noexcept
    : handle_(std::exchange(other.handle_, kInvalid)), nativePath_(std::move(other.nativePath_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, kInvalid);
    nativePath_ = std::move(other.nativePath_);
  }
  return *this;
}

FileLock::~FileLock() { Release(); }

}  // namespace platform
