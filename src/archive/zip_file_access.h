// The zip library's file functions, our own: the zip reader and writer reach archives through the
// platform's file layer, so archive paths are UTF-8 texts (Win32 long forms accepted) on both
// targets. Each open archive is a ZipFileHandle; once one call on it has failed, every later read,
// write, tell and seek refuses to run, and the error function reports the failure.
#pragma once

#include <minizip/ioapi.h>

#include "platform/file.h"

namespace archive {

struct ZipFileHandle {
  platform::File file;
  bool lastOk = false;  // result of the last file call on this handle
};

// The seven functions in a table with a null opaque pointer, ready for unzOpen2_64 and
// zipOpen2_64. The file name those take is the UTF-8 path as `const char*`.
zlib_filefunc64_def ZipFileFunctions();

}  // namespace archive
