// Proxy discovery on Windows, behind HttpSession::GetProxyForUrl: WinHttpGetProxyForUrl on a
// worker thread, waited for with a bound of our own, because a script that never returns keeps
// that call busy forever (under wine, whatever WinHTTP's timeouts say).
#pragma once

#include <chrono>
#include <string>

#include "platform/http.h"
#include "platform/win32/winhttp_handle.h"
#include "platform/win32_error.h"

namespace platform::win32 {

// How long discovery may take before it counts as failed with ERROR_WINHTTP_TIMEOUT.
inline constexpr std::chrono::milliseconds kProxyDiscoveryTimeout = std::chrono::seconds(30);

// True with the proxy string WinHTTP returned in `proxy` (hasProxy true), or with hasProxy false
// when WinHTTP answered without one; false with `error` set. The worker shares `session`, so it
// stays open until the worker is done even when the wait gave up on it.
bool FindProxyForUrl(const SharedWinHttpHandle& session, const std::string& url,
                     const HttpAutoProxyOptions& options, std::string& proxy, bool& hasProxy,
                     Win32Error& error);

// Tests shorten the wait (a looping script is waited for only this long). Zero restores it.
void SetProxyDiscoveryTimeoutForTesting(std::chrono::milliseconds timeout);

}  // namespace platform::win32
