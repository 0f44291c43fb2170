// The HTTP client on libcurl: WinHTTP's session, connection and request shapes over one libcurl
// easy handle per request.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/http.h"
#include "platform/posix/curl_error_to_win32.h"
#include "platform/posix/curl_transfer.h"
#include "platform/posix/http_crack_url.h"
#include "platform/posix/http_proxy_entry.h"
#include "platform/posix/http_timeouts_posix.h"
#include "platform/posix/http_trust_posix.h"
#include "platform/posix/proxy_discovery_posix.h"

namespace platform {
namespace {

using posix::CurlCredentials;
using posix::CurlRequestSettings;
using posix::CurlResponse;
using posix::CurlTransfer;
using posix::HttpSituation;
using posix::Win32ErrorFromSituation;

// Like GetLastError: each thread sees the error of its own last failed call.
thread_local Win32Error lastError = kErrorSuccess;

// Stores the error as this thread's last error and returns false, so callers can write `return
// Fail(x);` or `ok || Fail(x)` as one expression.
bool Fail(Win32Error error) {
  lastError = error;
  return false;
}

// Overwritten before the memory goes back: credentials do not linger in freed blocks.
void Wipe(std::string& text) {
  volatile char* bytes = text.data();  // volatile: the stores are not left out as dead
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = '\0';
  text.clear();
}

// A host name or address that fits between "https://" and ":port" of a URL.
bool UsableHost(const std::string& host) {
  // Refuses an empty host, then any control byte, space, DEL, '/', '?', '#', '@' or '\\', so the
  // host cannot move the URL built in OpenRequest into a path, query, fragment or user part;
  // "a.com/x" fails.
  if (host.empty()) return false;
  return std::none_of(host.begin(), host.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f || c == '/' || c == '?' || c == '#' || c == '@' ||
           c == '\\';
  });
}

// Any colon is taken as an IPv6 literal: "::1" becomes "[::1]", while "[::1]" and "example.org"
// come back unchanged.
std::string HostForUrl(const std::string& host) {
  // An IPv6 address without its brackets gets them.
  if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
  return host;
}

// The request target goes into the request line as it is: nothing that could end the line.
bool UsableRequestTarget(const std::string& target) {
  // Only control bytes, space and DEL are refused; '?' and '#' pass, so a target such as "/a?b=1"
  // keeps its query.
  return std::none_of(target.begin(), target.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

// Only letters, digits, '-' and '_' are allowed, so "GET" passes while "" and "GET /x" fail, and
// the verb cannot add text to the request line.
bool UsableVerb(const std::string& verb) {
  if (verb.empty()) return false;
  return std::all_of(verb.begin(), verb.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// Maps one WinHTTP scheme value to libcurl's auth bit. A combination of flags or an unknown value
// falls to 0, which SetCredentials reports as kBadParameter.
long CurlAuthOfScheme(std::uint32_t scheme) {
  switch (scheme) {
    case kHttpAuthSchemeBasic:
      return static_cast<long>(CURLAUTH_BASIC);
    case kHttpAuthSchemeDigest:
      return static_cast<long>(CURLAUTH_DIGEST);
    case kHttpAuthSchemeNtlm:
      return static_cast<long>(CURLAUTH_NTLM);
    case kHttpAuthSchemeNegotiate:
      return static_cast<long>(CURLAUTH_NEGOTIATE);
    default:
      return 0;  // Passport has no libcurl counterpart
  }
}

// Owns one libcurl transfer and both credential sets. The credentials set before Send go to Start,
// and response_ is filled only by ReceiveResponse, so both query methods fail with kWrongState
// until a response has arrived.
class PosixRequest : public HttpRequest {
 public:
  explicit PosixRequest(std::unique_ptr<CurlTransfer> transfer) : transfer_(std::move(transfer)) {}
  // Zeroes the credential texts that SetCredentials copied in, before their memory is freed.
  ~PosixRequest() override {
    Wipe(server_.user);
    Wipe(server_.password);
    Wipe(proxy_.user);
    Wipe(proxy_.password);
  }

  bool SetCredentials(std::uint32_t target, std::uint32_t scheme, const std::string& user,
                      const std::string& password) override {
    if (target != kHttpAuthTargetServer && target != kHttpAuthTargetProxy) {
      return Fail(Win32ErrorFromSituation(HttpSituation::kBadParameter));
    }
    // Passport is checked before the mapping so that it reports kUnsupportedScheme rather than the
    // kBadParameter an unmapped value gets.
    if (scheme == kHttpAuthSchemePassport) {
      return Fail(Win32ErrorFromSituation(HttpSituation::kUnsupportedScheme));
    }
    const long mask = CurlAuthOfScheme(scheme);
    if (mask == 0) return Fail(Win32ErrorFromSituation(HttpSituation::kBadParameter));
    // Wipes the chosen target's previous user and password before replacing them, so the old texts
    // are zeroed rather than just overwritten.
    CurlCredentials& credentials = target == kHttpAuthTargetServer ? server_ : proxy_;
    Wipe(credentials.user);
    Wipe(credentials.password);
    credentials.authMask = mask;
    credentials.user = user;
    credentials.password = password;
    return true;
  }

  bool Send(std::uint64_t totalLength) override {
    // Drops any earlier response so a status from the previous Send cannot be read after a new one
    // starts.
    response_.reset();
    const Win32Error error = transfer_->Start(totalLength, server_, proxy_);
    return error == kErrorSuccess || Fail(error);
  }

  bool WriteData(const void* data, std::size_t size, std::size_t& written) override {
    // `written` stays 0 on failure; on success the whole `size` counts as written, never a part.
    written = 0;
    const Win32Error error = transfer_->Write(static_cast<const char*>(data), size);
    if (error != kErrorSuccess) return Fail(error);
    written = size;
    return true;
  }

  bool ReceiveResponse() override {
    CurlResponse response;
    const Win32Error error = transfer_->WaitForResponse(response);
    if (error != kErrorSuccess) return Fail(error);
    // response_ changes only when the wait succeeds, so a failed wait leaves the query methods in
    // kWrongState.
    response_ = response;
    return true;
  }

  bool QueryStatusCode(std::uint32_t& status) override {
    if (!response_) return Fail(Win32ErrorFromSituation(HttpSituation::kWrongState));
    status = response_->status;
    return true;
  }

  bool QueryAuthSchemes(std::uint32_t& supported, std::uint32_t& first,
                        std::uint32_t& target) override {
    if (!response_) return Fail(Win32ErrorFromSituation(HttpSituation::kWrongState));
    const posix::OfferedSchemes* offered = nullptr;
    // Only 401 and 407 carry a challenge here: a 401 reports the server's schemes, a 407 the
    // proxy's with target kHttpAuthTargetProxy.
    if (response_->status == 401) {
      offered = &response_->serverSchemes;
      target = kHttpAuthTargetServer;
    } else if (response_->status == 407) {
      offered = &response_->proxySchemes;
      target = kHttpAuthTargetProxy;
    } else {
      return Fail(kErrorWinHttpHeaderNotFound);  // no challenge in this answer
    }
    supported = offered->supported;
    first = offered->first;
    return true;
  }

 private:
  std::unique_ptr<CurlTransfer> transfer_;
  CurlCredentials server_;
  CurlCredentials proxy_;
  std::optional<CurlResponse> response_;
};

// Keeps the session's user agent and proxy together with one host and port; each OpenRequest
// builds fresh settings and opens its own transfer.
class PosixConnection : public HttpConnection {
 public:
  PosixConnection(std::string userAgent, std::string proxyUrl, std::string host, std::uint16_t port)
      : userAgent_(std::move(userAgent)),
        proxyUrl_(std::move(proxyUrl)),
        host_(std::move(host)),
        port_(port) {}

  std::unique_ptr<HttpRequest> OpenRequest(const std::string& verb, const std::string& objectName,
                                           bool secure) override {
    // Plain HTTP is refused with kNotSecure, so only https URLs are ever built.
    if (!secure) {
      Fail(Win32ErrorFromSituation(HttpSituation::kNotSecure));
      return nullptr;
    }
    if (!UsableVerb(verb) || !UsableRequestTarget(objectName)) {
      Fail(Win32ErrorFromSituation(HttpSituation::kBadParameter));
      return nullptr;
    }
    CurlRequestSettings settings;
    settings.url = "https://" + HostForUrl(host_) + ":" + std::to_string(port_) + "/";
    settings.requestTarget = objectName.empty() ? "/" : objectName;
    settings.verb = verb;
    settings.userAgent = userAgent_;
    settings.proxy = proxyUrl_;
    // The trust file and timeouts are read at open time, so a test setter changes requests opened
    // later, not ones already open.
    settings.caFile = posix::ExtraTrustAnchorsFile();
    settings.timeouts = posix::CurrentHttpTimeouts();
    std::unique_ptr<CurlTransfer> transfer;
    if (const Win32Error error = CurlTransfer::Open(settings, transfer); error != kErrorSuccess) {
      Fail(error);
      return nullptr;
    }
    return std::make_unique<PosixRequest>(std::move(transfer));
  }

 private:
  std::string userAgent_;
  std::string proxyUrl_;
  std::string host_;
  std::uint16_t port_;
};

class PosixSession : public HttpSession {
 public:
  PosixSession(std::string userAgent, std::string proxyUrl)
      : userAgent_(std::move(userAgent)), proxyUrl_(std::move(proxyUrl)) {}

  std::unique_ptr<HttpConnection> Connect(const std::string& host, std::uint16_t port) override {
    // Both the host and port 0 are checked here, before any connection object exists.
    if (!UsableHost(host) || port == 0) {
      Fail(Win32ErrorFromSituation(HttpSituation::kBadParameter));
      return nullptr;
    }
    return std::make_unique<PosixConnection>(userAgent_, proxyUrl_, host, port);
  }

  bool GetProxyForUrl(const std::string& url, const HttpAutoProxyOptions& options,
                      std::string& proxy, bool& hasProxy,
                      std::vector<std::string>& skippedEntries) override {
    Win32Error error = kErrorSuccess;
    // FindProxyForUrl reports its failure through `error`, which Fail stores for LastError.
    if (!posix::FindProxyForUrl(url, options, proxy, hasProxy, skippedEntries, error)) {
      return Fail(error);
    }
    return true;
  }

 private:
  std::string userAgent_;
  std::string proxyUrl_;
};

class PosixHttp : public Http {
 public:
  std::unique_ptr<HttpSession> OpenSession(const std::string& userAgent, HttpAccess access,
                                           const std::string& proxy,
                                           bool /*forProxyDiscovery*/) override {
    // The libcurl global setup is ensured before every session; its failure is reported as
    // CURLE_FAILED_INIT's Win32 error.
    if (!posix::EnsureCurlInitialized()) {
      Fail(posix::Win32ErrorFromCurl(CURLE_FAILED_INIT));
      return nullptr;
    }
    std::string proxyUrl;
    // Only named-proxy access reads `proxy`; for other access kinds proxyUrl stays empty. A list
    // whose first entry is not host[:port] fails with kBadParameter.
    if (access == HttpAccess::kNamedProxy && !posix::CurlProxyUrl(proxy, proxyUrl)) {
      Fail(Win32ErrorFromSituation(HttpSituation::kBadParameter));
      return nullptr;
    }
    return std::make_unique<PosixSession>(userAgent, std::move(proxyUrl));
  }

  bool CrackUrl(const std::string& url, HttpUrlParts& parts) override {
    const Win32Error error = posix::CrackHttpUrl(url, parts);
    return error == kErrorSuccess || Fail(error);
  }

  // Reads the calling thread's copy, as GetLastError does.
  Win32Error LastError() const override { return lastError; }
};

}  // namespace

// A single function-local instance is created on the first call and returned by reference on every
// call.
Http& SystemHttp() {
  static PosixHttp http;
  return http;
}

}  // namespace platform
