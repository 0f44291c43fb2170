// The HTTP session and the connection to the sample endpoint's host, through a proxy or without
// one. The proxy is chosen in a fixed order: the configured proxy server, then the list a proxy
// auto-config script gives for the endpoint URL, then the list auto-detection gives, and
// otherwise the system's default access (which the log calls a direct connection).
//
// Each function has an overload over a given platform::Http (tests pass a fake) and one over the
// system's client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/http.h"
#include "upload/connection_settings.h"

namespace upload {

// The user agent of every session.
inline constexpr char kUserAgent[] = "Pickwell/2.0";

// Opens a session (stored in `session` as soon as it is open, also when the connection then
// fails) and a connection to host:port. Null when there is no connection.
std::unique_ptr<platform::HttpConnection> OpenServerConnection(
    platform::Http& http, const ConnectionSettings& settings, const std::string& host,
    std::uint16_t port, std::unique_ptr<platform::HttpSession>& session);
std::unique_ptr<platform::HttpConnection> OpenServerConnection(
    const ConnectionSettings& settings, const std::string& host, std::uint16_t port,
    std::unique_ptr<platform::HttpSession>& session);

// The proxy list ("host:port;host:port;") that the script at `scriptUrl` gives for the endpoint
// URL. False, with `list` empty, when it gives none.
bool GetProxyListFromScript(platform::Http& http, const std::string& scriptUrl, std::string& list);
bool GetProxyListFromScript(const std::string& scriptUrl, std::string& list);

// The proxy list that auto-detection gives for the endpoint URL; "DIRECT;" (and false) when it
// gives none.
bool DetectProxyList(platform::Http& http, std::string& list);
bool DetectProxyList(std::string& list);

}  // namespace upload
