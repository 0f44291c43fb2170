// The zip file functions with a write buffer in front: the zip library writes each header field
// with a call of its own, a dozen small writes per member, which this turns into one write per
// member (and one per seek back to a local header). Reads, tells and seeks write the buffer out
// first, so the file is what the library expects at every step; a failed write of the buffer makes
// that call and every later write fail, and close report an error.
//
// The owner can write the buffer out between the library's calls and learn whether the file is
// still sound. A member must only be opened on a sound file with an empty buffer: its local header
// then goes into the buffer and cannot fail, whereas the zip library does not free a member whose
// local header could not be written.
#pragma once

#include <minizip/ioapi.h>

namespace archive {

class ZipWriteBuffer {
 public:
  ZipWriteBuffer() = default;
  ZipWriteBuffer(const ZipWriteBuffer&) = delete;
  ZipWriteBuffer& operator=(const ZipWriteBuffer&) = delete;

  // ZipFileFunctions() behind this buffer, for one archive open for writing at a time. A file that
  // cannot be opened gives no handle, so the library's open fails instead of its first write.
  zlib_filefunc64_def Functions();

  // Writes what is pending out. False when no file is open or a write to it has failed.
  bool WriteOut();

 private:
  friend struct ZipWriteBufferAccess;
  void* file_ = nullptr;  // the open file, owned by the library's handle
};

}  // namespace archive
