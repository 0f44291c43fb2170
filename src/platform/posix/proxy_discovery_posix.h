// Proxy discovery on POSIX, behind HttpSession::GetProxyForUrl: a proxy auto-config script is
// fetched (from its URL, or from the WPAD host that DNS auto-detection finds) and its
// FindProxyForURL is evaluated in a sandboxed child process; the answer becomes a WinHTTP-style
// proxy list ("host:port;host:port;").
#pragma once

#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/win32_error.h"

namespace platform::posix {

// True with the list in `proxy` (hasProxy true), or true with hasProxy false when the script
// answers with no usable proxy entry; false with `error` set (a WinHTTP code) when no answer
// was obtained. Entries that cannot be used (SOCKS, HTTPS) are named in `skippedEntries`.
bool FindProxyForUrl(const std::string& url, const HttpAutoProxyOptions& options,
                     std::string& proxy, bool& hasProxy, std::vector<std::string>& skippedEntries,
                     Win32Error& error);

}  // namespace platform::posix
