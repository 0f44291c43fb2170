// Owners of WinHTTP handles (sessions, connections, requests): WinHttpCloseHandle on release.
#pragma once

#include <windows.h>
// winhttp.h needs the declarations of windows.h first.
#include <winhttp.h>

#include <memory>

namespace platform::win32 {

struct WinHttpCloser {
  void operator()(HINTERNET handle) const {
    if (handle != nullptr) ::WinHttpCloseHandle(handle);
  }
};

// One owner.
using WinHttpHandle = std::unique_ptr<void, WinHttpCloser>;

// Several owners: a session that a proxy discovery worker may outlive its caller with. The last
// owner closes it.
using SharedWinHttpHandle = std::shared_ptr<void>;

inline SharedWinHttpHandle ShareWinHttpHandle(WinHttpHandle handle) {
  return SharedWinHttpHandle(handle.release(), WinHttpCloser());
}

}  // namespace platform::win32
