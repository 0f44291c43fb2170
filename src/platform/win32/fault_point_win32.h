// The test seam's fault points (platform/fault_point.h) on Windows: an injected failure is also
// left as the thread's last error, where the real call would leave it.
#pragma once

#include <windows.h>

#include "platform/fault_point.h"

namespace platform::win32 {

inline Win32Error InjectedFailure(FaultKind kind) {
  const Win32Error error = fault::FailureOf(kind);
  if (error != kErrorSuccess) ::SetLastError(error);
  return error;
}

inline fault::Injected InjectedWrite() {
  const fault::Injected injected = fault::Check(FaultKind::kWriteFile);
  if (injected.error != kErrorSuccess) ::SetLastError(injected.error);
  return injected;
}

}  // namespace platform::win32
