// Only files on disk are opened: a name the index gives may be a console ("CON"), a pipe or
// another device, and a read from one could wait forever in an unattended run.
#pragma once

#include <windows.h>

#include "platform/win32_error.h"

namespace platform::win32 {

// Keeps `handle` and returns 0 when it is a file on disk; otherwise closes it and returns
// kErrorCantAccessFile.
inline Win32Error RefuseUnlessDiskFile(HANDLE handle) {
  if (::GetFileType(handle) == FILE_TYPE_DISK) return kErrorSuccess;
  ::CloseHandle(handle);
  return kErrorCantAccessFile;
}

}  // namespace platform::win32
