// HTTP client sessions, shaped after the WinHTTP calls the upload makes: a session (with its
// access type and proxy), a connection to one host, requests on it (credentials, send with a
// total length, body written in pieces, response, status, offered authentication schemes), URL
// splitting and proxy discovery for a URL. Windows implements it with WinHTTP; POSIX with
// libcurl, with proxy scripts evaluated in a sandboxed child process.
//
// Every call that fails records its error, a Win32/WinHTTP code on both targets, which
// Http::LastError reports until the next failure (logging in between does not disturb it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32_error.h"

namespace platform {

// WinHTTP's error codes, as both targets report them.
inline constexpr Win32Error kErrorWinHttpTimeout = 12002;
inline constexpr Win32Error kErrorWinHttpInternalError = 12004;
inline constexpr Win32Error kErrorWinHttpInvalidUrl = 12005;
inline constexpr Win32Error kErrorWinHttpUnrecognizedScheme = 12006;
inline constexpr Win32Error kErrorWinHttpNameNotResolved = 12007;
inline constexpr Win32Error kErrorWinHttpOperationCancelled = 12017;
inline constexpr Win32Error kErrorWinHttpIncorrectHandleState = 12019;
inline constexpr Win32Error kErrorWinHttpCannotConnect = 12029;
inline constexpr Win32Error kErrorWinHttpConnectionError = 12030;
inline constexpr Win32Error kErrorWinHttpResendRequest = 12032;
inline constexpr Win32Error kErrorWinHttpHeaderNotFound = 12150;
inline constexpr Win32Error kErrorWinHttpInvalidServerResponse = 12152;
inline constexpr Win32Error kErrorWinHttpSecureChannelError = 12157;
inline constexpr Win32Error kErrorWinHttpBadAutoProxyScript = 12166;
inline constexpr Win32Error kErrorWinHttpUnableToDownloadScript = 12167;
inline constexpr Win32Error kErrorWinHttpSecureFailure = 12175;
inline constexpr Win32Error kErrorWinHttpAutodetectionFailed = 12180;

// How a session reaches the network (WINHTTP_ACCESS_TYPE_*).
enum class HttpAccess : std::uint32_t {
  kDefaultProxy = 0,  // no named proxy: the system's default (on POSIX, https_proxy/no_proxy)
  kNamedProxy = 3,    // through the proxy list given to the session
};

// Authentication schemes (WINHTTP_AUTH_SCHEME_*), as bits of a supported set.
inline constexpr std::uint32_t kHttpAuthSchemeBasic = 0x1;
inline constexpr std::uint32_t kHttpAuthSchemeNtlm = 0x2;
inline constexpr std::uint32_t kHttpAuthSchemePassport = 0x4;
inline constexpr std::uint32_t kHttpAuthSchemeDigest = 0x8;
inline constexpr std::uint32_t kHttpAuthSchemeNegotiate = 0x10;

// Who asks for credentials (WINHTTP_AUTH_TARGET_*).
inline constexpr std::uint32_t kHttpAuthTargetServer = 0;
inline constexpr std::uint32_t kHttpAuthTargetProxy = 1;

// The parts of a URL (WinHttpCrackUrl).
struct HttpUrlParts {
  std::string scheme;      // "https"
  std::string host;        // "backend.example"
  std::uint16_t port = 0;  // the given port, else the scheme's default
  std::string path;        // "/norvane_pickwell" ("" when the URL has none)
  std::string extraInfo;   // "?..." or "#..." ("" when none)
};

// What WinHttpGetProxyForUrl is asked: a script at a URL, or auto-detection.
struct HttpAutoProxyOptions {
  bool autoDetect = false;  // WPAD (Windows: DHCP and DNS; POSIX: DNS only)
  std::string configUrl;    // the script's URL when not auto-detecting
};

class HttpRequest {
 public:
  virtual ~HttpRequest() = default;
  // Credentials for the server or the proxy, sent with the next Send.
  virtual bool SetCredentials(std::uint32_t target, std::uint32_t scheme, const std::string& user,
                              const std::string& password) = 0;
  // Sends the request line and headers, announcing a body of totalLength bytes.
  virtual bool Send(std::uint64_t totalLength) = 0;
  // Sends the next piece of the body; `written` is how much of it went out.
  virtual bool WriteData(const void* data, std::size_t size, std::size_t& written) = 0;
  // Waits for the response's status line and headers.
  virtual bool ReceiveResponse() = 0;
  virtual bool QueryStatusCode(std::uint32_t& status) = 0;
  // The schemes the last 401 or 407 offered, the first of them, and who asked.
  virtual bool QueryAuthSchemes(std::uint32_t& supported, std::uint32_t& first,
                                std::uint32_t& target) = 0;
};

class HttpConnection {
 public:
  virtual ~HttpConnection() = default;
  // A request for `verb` on `objectName` (sent as it is, a backslash included); `secure` asks
  // for TLS. Null on failure.
  virtual std::unique_ptr<HttpRequest> OpenRequest(const std::string& verb,
                                                   const std::string& objectName, bool secure) = 0;
};

class HttpSession {
 public:
  virtual ~HttpSession() = default;
  // A connection to host:port. Null on failure.
  virtual std::unique_ptr<HttpConnection> Connect(const std::string& host, std::uint16_t port) = 0;
  // The proxy list for `url` that a script or auto-detection gives. True with `hasProxy` false
  // when the answer is "no proxy"; false on failure. Entries of the script's answer that cannot
  // be used (SOCKS, HTTPS) are left out of the list and named in `skippedEntries`.
  virtual bool GetProxyForUrl(const std::string& url, const HttpAutoProxyOptions& options,
                              std::string& proxy, bool& hasProxy,
                              std::vector<std::string>& skippedEntries) = 0;
};

class Http {
 public:
  virtual ~Http() = default;
  // A session with the user agent, access type and (for kNamedProxy) proxy list "host:port;...".
  // `forProxyDiscovery` marks the session used only for GetProxyForUrl. Null on failure.
  virtual std::unique_ptr<HttpSession> OpenSession(const std::string& userAgent, HttpAccess access,
                                                   const std::string& proxy,
                                                   bool forProxyDiscovery) = 0;
  virtual bool CrackUrl(const std::string& url, HttpUrlParts& parts) = 0;
  // The error of the last call that failed.
  virtual Win32Error LastError() const = 0;
};

// The system's HTTP client.
Http& SystemHttp();

}  // namespace platform
