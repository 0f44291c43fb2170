/*
 * Implements StreamFile's POSIX operations on a read-only descriptor. Open converts the path,
 * checks for an injected failure, then opens through OpenDescriptor, which accepts folders too.
 * The descriptor is owned by file_ and its number is kept in native_ for the direct system calls.
 * Time stamps come from statx and are converted to FILETIME values clamped to the range Windows
 * accepts.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fault_point.h"
#include "platform/posix/errno_to_win32.h"
#include "platform/posix/native_path.h"
#include "platform/posix/open_descriptor.h"
#include "platform/stream_file.h"

namespace platform {

using posix::ErrnoContext;
using posix::NativePath;
using posix::Win32ErrorFromErrno;

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kEpochDifference = 11644473600ULL;

// The largest FILETIME Windows accepts (year 30828); some file systems keep later times.
constexpr std::uint64_t kLargestFileTime = 0x7FFFFFFFFFFFFFFFULL;
// The last whole second after the Unix epoch that still fits below kLargestFileTime.
constexpr std::int64_t kLargestSeconds =
    static_cast<std::int64_t>(kLargestFileTime / 10000000ULL - kEpochDifference);

// Times before 1601 read as 0, times past the largest FILETIME as that value.
std::uint64_t ToFileTime(const struct statx_timestamp& stamp) {
  // Earlier than this, tv_sec plus kEpochDifference would be negative.
  if (stamp.tv_sec < -static_cast<std::int64_t>(kEpochDifference)) return 0;
  if (stamp.tv_sec > kLargestSeconds) return kLargestFileTime;
  // Example: tv_sec 0 with tv_nsec 250 gives 11644473600 × 10000000 + 2 = 116444736000000002.
  const std::uint64_t value =
      (static_cast<std::uint64_t>(stamp.tv_sec + static_cast<std::int64_t>(kEpochDifference)) *
       10000000ULL) +
      stamp.tv_nsec / 100;
  // At kLargestSeconds the added nanoseconds can still pass the limit, so the value is clamped
  // again.
  return value < kLargestFileTime ? value : kLargestFileTime;
}

}  // namespace

Win32Error StreamFile::Open(const std::string& path) {
  std::string native;
  if (Win32Error error = NativePath(path, native)) return error;
  if (const Win32Error injected = fault::FailureOf(FaultKind::kOpenFile)) return injected;
  int fd = -1;
  if (Win32Error error = posix::OpenDescriptor(native, O_RDONLY | O_CLOEXEC, ErrnoContext::kFile,
                                               posix::FolderOpening::kAccepted, fd)) {
    return error;
  }
  file_ = File(fd);
  native_ = fd;
  return kErrorSuccess;
}

Win32Error StreamFile::SetEndOfFile() {
  if (!file_.IsOpen()) return kErrorInvalidHandle;
  const int fd = static_cast<int>(native_);
  // The current offset becomes the new length; on this O_RDONLY descriptor ftruncate fails, and
  // its errno is mapped in the truncate context.
  const off_t position = ::lseek(fd, 0, SEEK_CUR);
  if (position < 0) return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  if (::ftruncate(fd, position) != 0) return Win32ErrorFromErrno(errno, ErrnoContext::kTruncate);
  return kErrorSuccess;
}

Win32Error StreamFile::GetTimes(FileTimes& times) {
  if (!file_.IsOpen()) return kErrorInvalidHandle;
  struct statx info {};
  // An empty path with AT_EMPTY_PATH makes statx examine the open descriptor itself.
  if (::statx(static_cast<int>(native_), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME,
              &info) != 0) {
    return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  }
  times.creation = ToFileTime((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime);
  times.lastAccess = ToFileTime(info.stx_atime);
  times.lastWrite = ToFileTime(info.stx_mtime);
  return kErrorSuccess;
}

}  // namespace platform
