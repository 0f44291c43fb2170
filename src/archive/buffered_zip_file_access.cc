/*
 * Wraps the zip library's file callbacks so that small writes collect in a 64 KiB buffer kept in a
 * BufferedFile, next to the inner callbacks and their handle. Every read, tell, seek and close
 * writes the buffer out first, so the inner file matches what the library has written. A failed
 * write-out sets a sticky failed flag that later writes, ErrorBuffered and CloseBuffered report.
 */
#include "archive/buffered_zip_file_access.h"

#include <cstdint>
#include <new>
#include <vector>

#include "archive/zip_file_access.h"

namespace archive {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

struct BufferedFile {
  zlib_filefunc64_def inner;
  voidpf stream = nullptr;
  std::vector<std::uint8_t> pending;
  bool failed = false;  // writing the buffer out failed
};

BufferedFile* AsFile(voidpf stream) { return static_cast<BufferedFile*>(stream); }
ZipWriteBuffer* AsOwner(voidpf opaque) { return static_cast<ZipWriteBuffer*>(opaque); }

// The buffer is dropped whether or not the write succeeded; a short inner write counts as a
// failure and stays recorded, so later calls keep failing even once the buffer is empty.
bool WritePending(BufferedFile* file) {
  if (file->pending.empty()) return !file->failed;
  const uLong size = static_cast<uLong>(file->pending.size());
  if (file->inner.zwrite_file(file->inner.opaque, file->stream, file->pending.data(), size) !=
      size) {
    file->failed = true;
  }
  file->pending.clear();
  return !file->failed;
}

}  // namespace

// Keeps the owner's record of its open file.
struct ZipWriteBufferAccess {
  // Lets the callbacks, which are free functions, reach the owner's private file_ slot.
  static void*& File(ZipWriteBuffer* owner) { return owner->file_; }
};

namespace {

voidpf ZCALLBACK OpenBuffered(voidpf opaque, const void* filename, int mode) {
  auto* file = new (std::nothrow) BufferedFile;
  if (file == nullptr) return nullptr;
  file->inner = ZipFileFunctions();
  file->stream = file->inner.zopen64_file(file->inner.opaque, filename, mode);
  // The inner layer returns a record for a file it could not open (a folder at the path, no
  // right to write): the library would then create an archive on it and fail only on the first
  // write, in the middle of opening a member.
  if (file->stream != nullptr && file->inner.zerror_file(file->inner.opaque, file->stream) != 0) {
    file->inner.zclose_file(file->inner.opaque, file->stream);
    file->stream = nullptr;
  }
  if (file->stream == nullptr) {
    delete file;
    return nullptr;
  }
  // The file is registered only on success, so WriteOut finds no file after a failed open.
  ZipWriteBufferAccess::File(AsOwner(opaque)) = file;
  return file;
}

uLong ZCALLBACK ReadBuffered(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
  BufferedFile* file = AsFile(stream);
  if (!WritePending(file)) return 0;
  return file->inner.zread_file(file->inner.opaque, file->stream, buffer, size);
}

uLong ZCALLBACK WriteBuffered(voidpf /*opaque*/, voidpf stream, const void* data, uLong size) {
  BufferedFile* file = AsFile(stream);
  if (file->failed) return 0;
  // Example: with 60 KiB pending, an 8 KiB write would pass 64 KiB, so the 60 KiB go out and the 8
  // KiB start a new buffer; a 100 KiB write instead goes straight to the file after the write-out.
  if (file->pending.size() + size > kBufferSize) {
    if (!WritePending(file)) return 0;
    if (size >= kBufferSize) {  // large writes go straight through
      return file->inner.zwrite_file(file->inner.opaque, file->stream, data, size);
    }
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  file->pending.insert(file->pending.end(), bytes, bytes + size);
  // The whole size is reported as written before it reaches the file; a later failure shows up
  // through tell, seek, close, the error callback or WriteOut.
  return size;
}

ZPOS64_T ZCALLBACK TellBuffered(voidpf /*opaque*/, voidpf stream) {
  BufferedFile* file = AsFile(stream);
  if (!WritePending(file)) return static_cast<ZPOS64_T>(-1);
  return file->inner.ztell64_file(file->inner.opaque, file->stream);
}

long ZCALLBACK SeekBuffered(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
  BufferedFile* file = AsFile(stream);
  if (!WritePending(file)) return -1;
  return file->inner.zseek64_file(file->inner.opaque, file->stream, offset, origin);
}

int ZCALLBACK CloseBuffered(voidpf opaque, voidpf stream) {
  BufferedFile* file = AsFile(stream);
  if (file == nullptr) return 0;
  void*& open = ZipWriteBufferAccess::File(AsOwner(opaque));
  // The owner's record is cleared only if it still points at this file, and the record is freed
  // even when the write-out or the close failed.
  if (open == file) open = nullptr;
  const bool written = WritePending(file);
  const int closed = file->inner.zclose_file(file->inner.opaque, file->stream);
  delete file;
  return written && closed == 0 ? 0 : -1;
}

int ZCALLBACK ErrorBuffered(voidpf /*opaque*/, voidpf stream) {
  BufferedFile* file = AsFile(stream);
  if (file->failed) return 1;
  return file->inner.zerror_file(file->inner.opaque, file->stream);
}

}  // namespace

zlib_filefunc64_def ZipWriteBuffer::Functions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenBuffered;
  functions.zread_file = ReadBuffered;
  functions.zwrite_file = WriteBuffered;
  functions.ztell64_file = TellBuffered;
  functions.zseek64_file = SeekBuffered;
  functions.zclose_file = CloseBuffered;
  functions.zerror_file = ErrorBuffered;
  functions.opaque = this;
  return functions;
}

bool ZipWriteBuffer::WriteOut() { return file_ != nullptr && WritePending(AsFile(file_)); }

}  // namespace archive
