// The zip file functions with a write buffer in front: the zip library writes each header field
// with a call of its own, a dozen small writes per member, which this turns into one write per
// member (and one per seek back to a local header). Reads, tells and seeks write the buffer out
// first, so the file is what the library expects at every step; a failed write of the buffer makes
// that call fail, and close report an error.
#pragma once

#include <minizip/ioapi.h>

namespace archive {

// ZipFileFunctions() behind the buffer, for archives opened for writing.
zlib_filefunc64_def BufferedZipFileFunctions();

}  // namespace archive
