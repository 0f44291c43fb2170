/*
 * Implements File and the free file functions on POSIX descriptors. errno values become Win32
 * codes through Win32ErrorFromErrno, with a context chosen per call. Each free function first
 * converts the path with NativePath. Most calls ask the fault points before the system call, so
 * tests can inject failures. File keeps its descriptor in handle_, with kInvalid meaning closed,
 * and every method checks IsOpen first. Extra lstat checks before unlink and rename give Windows'
 * refusals.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fault_point.h"
#include "platform/file.h"
#include "platform/posix/errno_to_win32.h"
#include "platform/posix/native_path.h"
#include "platform/posix/open_descriptor.h"

namespace platform {

using posix::ErrnoContext;
using posix::FolderOpening;
using posix::NativePath;
using posix::OpenDescriptor;
using posix::Win32ErrorFromErrno;
using posix::Win32ErrorFromOpenErrno;

void File::Close() {
  // exchange marks the file closed before close runs, so a second Close does nothing.
  if (handle_ != kInvalid) ::close(static_cast<int>(std::exchange(handle_, kInvalid)));
}

// Loops until every byte is written: a partial write drops that many bytes and goes round again,
// and the fault point is asked on every pass. For example, 10 bytes with a first write of 4 leave
// 6 for the next pass.
Win32Error File::WriteAll(std::string_view data) {
  if (!IsOpen()) return kErrorInvalidHandle;
  while (!data.empty()) {
    std::size_t size = data.size();
    const fault::Injected injected = fault::Check(FaultKind::kWriteFile);
    if (injected.error != kErrorSuccess) return injected.error;
    // A short write only limits this pass; the loop writes the rest later.
    if (injected.shortWrite) size = fault::ShortenedWrite(size);
    const ssize_t written = ::write(static_cast<int>(handle_), data.data(), size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Win32ErrorFromErrno(errno, ErrnoContext::kWrite);
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return kErrorSuccess;
}

// A single read. done is reset first, so it is 0 on every error, and a done of 0 with success
// means end of file.
Win32Error File::Read(void* buffer, std::uint32_t size, std::uint32_t& done) {
  done = 0;
  if (!IsOpen()) return kErrorInvalidHandle;
  if (const Win32Error injected = fault::FailureOf(FaultKind::kReadFile)) return injected;
  ssize_t got;
  do {
    got = ::read(static_cast<int>(handle_), buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  done = static_cast<std::uint32_t>(got);
  return kErrorSuccess;
}

// Unlike WriteAll, a single write: done may be smaller than size, and the caller must write the
// rest.
Win32Error File::Write(const void* data, std::uint32_t size, std::uint32_t& done) {
  done = 0;
  if (!IsOpen()) return kErrorInvalidHandle;
  const fault::Injected injected = fault::Check(FaultKind::kWriteFile);
  if (injected.error != kErrorSuccess) return injected.error;
  if (injected.shortWrite) size = fault::ShortenedWrite(size);
  ssize_t put;
  do {
    put = ::write(static_cast<int>(handle_), data, size);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return Win32ErrorFromErrno(errno, ErrnoContext::kWrite);
  done = static_cast<std::uint32_t>(put);
  return kErrorSuccess;
}

Win32Error File::Seek(std::int64_t offset, SeekOrigin origin, std::int64_t& position) {
  if (!IsOpen()) return kErrorInvalidHandle;
  // Any origin other than kBegin or kCurrent is taken as SEEK_END.
  const int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  const off_t moved = ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), whence);
  // A position before the start gives EINVAL, which the kSeek context turns into
  // kErrorNegativeSeek; position is left unchanged.
  if (moved < 0) return Win32ErrorFromErrno(errno, ErrnoContext::kSeek);
  position = moved;
  return kErrorSuccess;
}

Win32Error File::Size(std::int64_t& size) {
  if (!IsOpen()) return kErrorInvalidHandle;
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) {
    return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  }
  size = info.st_size;
  return kErrorSuccess;
}

Win32Error File::FlushToDisk() {
  if (!IsOpen()) return kErrorInvalidHandle;
  if (const Win32Error injected = fault::FailureOf(FaultKind::kFlushFile)) return injected;
  int result;
  do {
    result = ::fsync(static_cast<int>(handle_));
  } while (result != 0 && errno == EINTR);
  // The kWrite context makes EBADF from a descriptor opened for reading read as access denied.
  if (result != 0) return Win32ErrorFromErrno(errno, ErrnoContext::kWrite);
  return kErrorSuccess;
}

// Makes one level only, with mode 0700. The kDirectory context makes EEXIST kErrorAlreadyExists
// and ENOENT kErrorPathNotFound.
Win32Error MakeDirectory(const std::string& path) {
  std::string native;
  if (Win32Error error = NativePath(path, native)) return error;
  if (const Win32Error injected = fault::FailureOf(FaultKind::kMakeDirectory)) return injected;
  if (::mkdir(native.c_str(), 0700) == 0) return kErrorSuccess;
  return Win32ErrorFromErrno(errno, ErrnoContext::kDirectory);
}

}  // namespace platform

namespace platform {

Win32Error OpenFile(const std::string& path, FileAccess access, FileDisposition disposition,
                    unsigned /*share: POSIX opens never exclude each other*/, File& file) {
  std::string native;
  if (Win32Error error = NativePath(path, native)) return error;
  // O_NOFOLLOW makes open refuse a symbolic link as the last name instead of opening its target.
  int flags = O_CLOEXEC | O_NOFOLLOW;
  switch (access) {
    case FileAccess::kRead:
      flags |= O_RDONLY;
      break;
    case FileAccess::kWrite:
      flags |= O_WRONLY;
      break;
    case FileAccess::kReadWrite:
      flags |= O_RDWR;
      break;
    case FileAccess::kAppend:
      flags |= O_WRONLY | O_APPEND;
      break;
  }
  // Creating dispositions keep kCreatedFile, where a missing name can only mean a missing folder;
  // kOpenExisting switches to kFile.
  ErrnoContext context = ErrnoContext::kCreatedFile;
  switch (disposition) {
    case FileDisposition::kCreateNew:
      // O_EXCL makes open fail with EEXIST when the name already exists.
      flags |= O_CREAT | O_EXCL;
      break;
    case FileDisposition::kCreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case FileDisposition::kOpenExisting:
      context = ErrnoContext::kFile;
      break;
    case FileDisposition::kOpenAlways:
      flags |= O_CREAT;
      break;
  }
  if (const Win32Error injected = fault::FailureOf(FaultKind::kOpenFile)) return injected;
  int fd = -1;
  if (Win32Error error = OpenDescriptor(native, flags, context, FolderOpening::kRefused, fd)) {
    return error;
  }
  file = File(fd);
  return kErrorSuccess;
}

Win32Error GetPathInfo(const std::string& path, PathInfo& info) {
  std::string native;
  if (Win32Error error = NativePath(path, native)) return error;
  struct stat st {};
  // lstat reports a link itself rather than its target.
  if (::lstat(native.c_str(), &st) != 0) return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  info = {};
  info.isDirectory = S_ISDIR(st.st_mode);
  info.isReparsePoint = S_ISLNK(st.st_mode);
  // Read-only means the owner write bit is clear; a link is never read-only.
  info.isReadOnly = !info.isReparsePoint && (st.st_mode & S_IWUSR) == 0;
  info.size = info.isDirectory ? 0 : static_cast<std::int64_t>(st.st_size);
  return kErrorSuccess;
}

Win32Error SetReadOnly(const std::string& path, bool readOnly) {
  std::string native;
  if (Win32Error error = NativePath(path, native)) return error;
  struct stat st {};
  if (::lstat(native.c_str(), &st) != 0) return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  if (S_ISLNK(st.st_mode)) return kErrorAccessDenied;  // never change a link's target
  // Setting read-only clears all three write bits, but clearing it restores only the owner's: 0664
  // becomes 0444, then 0644.
  const mode_t mode =
      readOnly ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  // The mask keeps permission and special bits and drops the file type bits of st_mode.
  if (::chmod(native.c_str(), mode & 07777) != 0) {
    return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  }
  return kErrorSuccess;
}

Win32Error RemoveFile(const std::string& path) {
  std::string native;
  if (Win32Error error = NativePath(path, native)) return error;
  struct stat st {};
  // If lstat fails, unlink still runs and reports the error, for example file not found.
  if (::lstat(native.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kErrorAccessDenied;
    // DeleteFileW refuses a read-only file; so does this, on both targets alike.
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return kErrorAccessDenied;
  }
  if (const Win32Error injected = fault::FailureOf(FaultKind::kRemoveFile)) return injected;
  if (::unlink(native.c_str()) != 0) return Win32ErrorFromErrno(errno, ErrnoContext::kFile);
  return kErrorSuccess;
}

Win32Error RenameReplacing(const std::string& from, const std::string& to) {
  std::string nativeFrom;
  std::string nativeTo;
  if (Win32Error error = NativePath(from, nativeFrom)) return error;
  if (Win32Error error = NativePath(to, nativeTo)) return error;
  struct stat st {};
  // MoveFileExW never puts a file in place of a folder, even an empty one; rename would.
  if (::lstat(nativeTo.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kErrorAccessDenied;
  if (const Win32Error injected = fault::FailureOf(FaultKind::kRename)) return injected;
  if (::rename(nativeFrom.c_str(), nativeTo.c_str()) != 0) {
    const int error = errno;
    if (error != ENOENT) return Win32ErrorFromErrno(error, ErrnoContext::kFile);
    // Windows tells a missing file (2) from a missing folder (3), on either side.
    if (::lstat(nativeFrom.c_str(), &st) != 0) return Win32ErrorFromOpenErrno(error, nativeFrom);
    // The source exists, so the ENOENT came from the destination's folder.
    return kErrorPathNotFound;
  }
  // The rename is done; making the folder's new entry durable is worth trying, not failing for.
  const std::size_t slash = nativeTo.rfind('/');
  // For example, "/tmp/a" gives "/tmp", "/a" gives "/", and "a" gives ".".
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : nativeTo.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return kErrorSuccess;
}

Win32Error RemoveEmptyDirectory(const std::string& path) {
  std::string native;
  if (Win32Error error = NativePath(path, native)) return error;
  if (const Win32Error injected = fault::FailureOf(FaultKind::kRemoveDirectory)) return injected;
  // rmdir removes only an empty folder. The kRemoveDirectory context maps ENOTDIR to
  // kErrorDirectory, ENOENT to path not found, and ENOTEMPTY to not empty.
  if (::rmdir(native.c_str()) != 0) {
    return Win32ErrorFromErrno(errno, ErrnoContext::kRemoveDirectory);
  }
  return kErrorSuccess;
}

}  // namespace platform
