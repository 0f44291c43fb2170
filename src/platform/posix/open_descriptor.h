// Opening a descriptor on a host path without ever waiting on it. A FIFO opened for reading waits
// for a writer (and a device may wait, or act, on being opened) before the file's type can be
// looked at; paths come from the index, so a damaged index could stop an unattended run for good.
// So anything but a regular file (or a folder, where the caller takes one) is refused before the
// open and again after it (it may have been swapped in between), the open itself does not block,
// and the descriptor handed on blocks again as usual.
#pragma once

#include <string>

#include "platform/posix/errno_to_win32.h"
#include "platform/win32_error.h"

namespace platform::posix {

enum class FolderOpening { kRefused, kAccepted };

// Opens `native` with open(2)'s `flags` (new files get mode 0600). Returns 0 and fills
// `descriptor`, or: the open's error read in `context` (a missing name of an existing file as
// Win32ErrorFromOpenErrno says), kErrorAccessDenied for a refused folder (as Windows refuses to
// open a folder as a file), kErrorCantAccessFile (1920) for a FIFO, socket or device.
Win32Error OpenDescriptor(const std::string& native, int flags, ErrnoContext context,
                          FolderOpening folders, int& descriptor);

}  // namespace platform::posix
