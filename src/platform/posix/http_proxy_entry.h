// A WinHTTP named-proxy list entry as libcurl's proxy URL.
#pragma once

#include <string>

namespace platform::posix {

// "http://host:port" for the first entry of `list` ("host:port;host2:port2;"); false when the
// list holds no entry or the entry is not host[:port]. An entry without a port number ("host:"
// or "host") gets port 80, WinHTTP's default for a proxy.
bool CurlProxyUrl(const std::string& list, std::string& url);

}  // namespace platform::posix
