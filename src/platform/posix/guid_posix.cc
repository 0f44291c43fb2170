#include <sys/random.h>

#include <cerrno>
#include <cstddef>

#include "platform/guid.h"
#include "platform/posix/errno_to_win32.h"

namespace platform {

using posix::ErrnoContext;
using posix::Win32ErrorFromErrno;

Win32Error CreateGuid(Guid& guid) {
  std::size_t filled = 0;
  while (filled < guid.bytes.size()) {
    const ssize_t got = ::getrandom(guid.bytes.data() + filled, guid.bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
    }
    filled += static_cast<std::size_t>(got);
  }
  // Version 4 in the high nibble of Data3 (little-endian: its second byte), variant 10xx in the
  // first byte of Data4.
  guid.bytes[7] = static_cast<std::uint8_t>((guid.bytes[7] & 0x0F) | 0x40);
  guid.bytes[8] = static_cast<std::uint8_t>((guid.bytes[8] & 0x3F) | 0x80);
  return kErrorSuccess;
}

}  // namespace platform
