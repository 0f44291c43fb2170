/*
 * Resolves a path with realpath after converting it to native form, and maps a failure's errno to
 * a Win32 file error.
 */
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/posix/errno_to_win32.h"
#include "platform/posix/native_path.h"
#include "platform/real_path.h"

namespace platform {

Win32Error RealPath(const std::string& path, std::string& resolved) {
  std::string native;
  if (Win32Error error = posix::NativePath(path, native)) return error;
  // Passing nullptr makes realpath allocate the result with malloc, so std::free releases it.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(native.c_str(), nullptr),
                                                         &std::free);
  if (!real) return posix::Win32ErrorFromErrno(errno, posix::ErrnoContext::kFile);
  resolved = real.get();
  return kErrorSuccess;
}

}  // namespace platform
