/*
 * Adapts the platform file layer to minizip's 64-bit callback table. Open allocates a
 * ZipFileHandle, and every other callback receives it as `stream`. Its lastOk flag holds the
 * result of the latest call, and a false flag makes the following read, write, tell and seek
 * return at once. Open maps the library's mode bits to an access and a disposition, the I/O
 * callbacks forward to the platform File, and Close deletes the record, which closes the file.
 */
#include "archive/zip_file_access.h"

#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace archive {
namespace {

ZipFileHandle* AsHandle(voidpf stream) { return static_cast<ZipFileHandle*>(stream); }

// One call never moves more than the platform's 32-bit count.
std::uint32_t ClampCount(uLong size) {
  // Counts above 4 GiB - 1 are cut to that value, so the count returned can fall short of `size`.
  constexpr uLong kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(size > kMax ? kMax : size);
}

voidpf ZCALLBACK OpenZipFile(voidpf /*opaque*/, const void* filename, int mode) {
  // nothrow, because a failed allocation has to come back to the library as a null record rather
  // than as an exception.
  auto* handle = new (std::nothrow) ZipFileHandle;
  if (handle == nullptr) return nullptr;
  if (filename == nullptr) return handle;  // lastOk stays false
  platform::FileAccess access = platform::FileAccess::kRead;
  if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) {
    // Write together with read gives read-write, write alone gives write-only, and neither bit
    // gives read-only.
    access = (mode & ZLIB_FILEFUNC_MODE_READ) != 0 ? platform::FileAccess::kReadWrite
                                                   : platform::FileAccess::kWrite;
  }
  const platform::FileDisposition disposition = (mode & ZLIB_FILEFUNC_MODE_CREATE) != 0
                                                    ? platform::FileDisposition::kCreateAlways
                                                    : platform::FileDisposition::kOpenExisting;
  handle->lastOk =
      platform::OpenFile(std::string(static_cast<const char*>(filename)), access, disposition,
                         platform::kShareRead, handle->file) == platform::kErrorSuccess;
  // The record is returned even when the open failed: the library sees the failure on its first
  // access through it.
  return handle;
}

uLong ZCALLBACK ReadZipFile(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
  ZipFileHandle* handle = AsHandle(stream);
  if (handle == nullptr || !handle->lastOk) return 0;
  std::uint32_t done = 0;
  // The platform may read fewer bytes than asked; `done` is passed back as it is, and a failed
  // call becomes 0.
  handle->lastOk = handle->file.Read(buffer, ClampCount(size), done) == platform::kErrorSuccess;
  return handle->lastOk ? done : 0;
}

uLong ZCALLBACK WriteZipFile(voidpf /*opaque*/, voidpf stream, const void* data, uLong size) {
  ZipFileHandle* handle = AsHandle(stream);
  if (handle == nullptr || !handle->lastOk) return 0;
  std::uint32_t done = 0;
  handle->lastOk = handle->file.Write(data, ClampCount(size), done) == platform::kErrorSuccess;
  return handle->lastOk ? done : 0;
}

ZPOS64_T ZCALLBACK TellZipFile(voidpf /*opaque*/, voidpf stream) {
  ZipFileHandle* handle = AsHandle(stream);
  // A value with all bits set reports the failure, both here and when the platform seek fails
  // below.
  if (handle == nullptr || !handle->lastOk) return static_cast<ZPOS64_T>(-1);
  std::int64_t position = 0;
  handle->lastOk =
      handle->file.Seek(0, platform::SeekOrigin::kCurrent, position) == platform::kErrorSuccess;
  return handle->lastOk ? static_cast<ZPOS64_T>(position) : static_cast<ZPOS64_T>(-1);
}

long ZCALLBACK SeekZipFile(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
  platform::SeekOrigin from;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      from = platform::SeekOrigin::kBegin;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      from = platform::SeekOrigin::kCurrent;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      from = platform::SeekOrigin::kEnd;
      break;
    default:
      return -1;  // the file is not touched
  }
  ZipFileHandle* handle = AsHandle(stream);
  if (handle == nullptr || !handle->lastOk) return -1;
  // Example: a move back by 22 bytes arrives as 2^64 - 22, and the cast to int64 turns it back
  // into -22.
  std::int64_t position = 0;
  // The offset is the library's unsigned 64-bit value; relative moves backwards arrive wrapped.
  handle->lastOk = handle->file.Seek(static_cast<std::int64_t>(offset), from, position) ==
                   platform::kErrorSuccess;
  return handle->lastOk ? 0 : -1;
}

int ZCALLBACK CloseZipFile(voidpf /*opaque*/, voidpf stream) {
  delete AsHandle(stream);  // closes the file; nothing for a null record
  return 0;
}

int ZCALLBACK ZipFileError(voidpf /*opaque*/, voidpf stream) {
  ZipFileHandle* handle = AsHandle(stream);
  // A null record, which comes from a failed allocation, also counts as an error.
  return handle == nullptr || !handle->lastOk ? 1 : 0;
}

}  // namespace

zlib_filefunc64_def ZipFileFunctions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenZipFile;
  functions.zread_file = ReadZipFile;
  functions.zwrite_file = WriteZipFile;
  functions.ztell64_file = TellZipFile;
  functions.zseek64_file = SeekZipFile;
  functions.zclose_file = CloseZipFile;
  functions.zerror_file = ZipFileError;
  // The opaque pointer is handed back as the first argument of every callback, and all of them
  // ignore it.
  functions.opaque = nullptr;
  return functions;
}

}  // namespace archive
