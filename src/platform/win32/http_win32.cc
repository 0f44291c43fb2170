// The HTTP client on WinHTTP. Every session speaks TLS 1.2 or later only, never follows a
// redirect, and leaves certificate verification as WinHTTP does it (the machine's Root store):
// no option here turns it off.
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/http.h"
#include "platform/http_testing.h"
#include "platform/win32/proxy_discovery_win32.h"
#include "platform/win32/wide.h"
#include "platform/win32/winhttp_handle.h"

namespace platform {
namespace {

using win32::Narrow;
using win32::SharedWinHttpHandle;
using win32::Wide;
using win32::WinHttpHandle;

// Like GetLastError: per thread, kept until the next failure.
thread_local Win32Error lastHttpError = kErrorSuccess;

// Records the error of the WinHTTP call that just failed; returns false for the caller's return.
bool Fail() {
  lastHttpError = ::GetLastError();
  return false;
}

bool Fail(Win32Error error) {
  lastHttpError = error;
  return false;
}

// Time limits a test asked for; the program keeps WinHTTP's defaults.
std::mutex testTimeoutsMutex;
std::optional<HttpTimeouts> testTimeouts;

bool ApplyTestTimeouts(HINTERNET session) {
  std::optional<HttpTimeouts> timeouts;
  {
    const std::lock_guard<std::mutex> lock(testTimeoutsMutex);
    timeouts = testTimeouts;
  }
  if (!timeouts) return true;
  // Name resolution keeps its default (no limit); sending and receiving stop after a stall.
  return ::WinHttpSetTimeouts(session, 0, static_cast<int>(timeouts->connectMilliseconds),
                              static_cast<int>(timeouts->stallMilliseconds),
                              static_cast<int>(timeouts->stallMilliseconds)) != FALSE;
}

// TLS 1.3 where the system knows it; a system that refuses that bit still gets TLS 1.2 only.
bool RestrictToModernTls(HINTERNET session) {
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (::WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols))) {
    return true;
  }
  protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
  return ::WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                            sizeof(protocols)) != FALSE;
}

bool NeverRedirect(HINTERNET session) {
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  return ::WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy)) !=
         FALSE;
}

class WinHttpRequest final : public HttpRequest {
 public:
  explicit WinHttpRequest(WinHttpHandle request) : request_(std::move(request)) {}

  bool SetCredentials(std::uint32_t target, std::uint32_t scheme, const std::string& user,
                      const std::string& password) override {
    const std::wstring wideUser = Wide(user);
    std::wstring widePassword = Wide(password);
    const BOOL ok = ::WinHttpSetCredentials(request_.get(), target, scheme, wideUser.c_str(),
                                            widePassword.c_str(), nullptr);
    const DWORD error = ::GetLastError();
    // The clear password lives no longer than the call needs it.
    ::SecureZeroMemory(widePassword.data(), widePassword.size() * sizeof(wchar_t));
    return ok ? true : Fail(error);
  }

  bool Send(std::uint64_t totalLength) override {
    if (totalLength > std::numeric_limits<DWORD>::max()) return Fail(ERROR_INVALID_PARAMETER);
    if (!::WinHttpSendRequest(request_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                              WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(totalLength), 0)) {
      return Fail();
    }
    return true;
  }

  bool WriteData(const void* data, std::size_t size, std::size_t& written) override {
    written = 0;
    if (size > std::numeric_limits<DWORD>::max()) return Fail(ERROR_INVALID_PARAMETER);
    DWORD count = 0;
    if (!::WinHttpWriteData(request_.get(), data, static_cast<DWORD>(size), &count)) return Fail();
    written = count;
    return true;
  }

  bool ReceiveResponse() override {
    return ::WinHttpReceiveResponse(request_.get(), nullptr) ? true : Fail();
  }

  bool QueryStatusCode(std::uint32_t& status) override {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (!::WinHttpQueryHeaders(
            request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &value, &size, WINHTTP_NO_HEADER_INDEX)) {
      return Fail();
    }
    status = value;
    return true;
  }

  bool QueryAuthSchemes(std::uint32_t& supported, std::uint32_t& first,
                        std::uint32_t& target) override {
    DWORD supportedSchemes = 0;
    DWORD firstScheme = 0;
    DWORD authTarget = 0;
    if (!::WinHttpQueryAuthSchemes(request_.get(), &supportedSchemes, &firstScheme, &authTarget)) {
      return Fail();
    }
    supported = supportedSchemes;
    first = firstScheme;
    target = authTarget;
    return true;
  }

 private:
  WinHttpHandle request_;
};

class WinHttpConnection final : public HttpConnection {
 public:
  explicit WinHttpConnection(WinHttpHandle connection) : connection_(std::move(connection)) {}

  std::unique_ptr<HttpRequest> OpenRequest(const std::string& verb, const std::string& objectName,
                                           bool secure) override {
    const std::wstring wideVerb = Wide(verb);
    const std::wstring wideObject = Wide(objectName);
    WinHttpHandle request(::WinHttpOpenRequest(
        connection_.get(), wideVerb.c_str(), wideObject.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) {
      Fail();
      return nullptr;
    }
    // The session's policy already forbids redirects; the request says so too.
    DWORD feature = WINHTTP_DISABLE_REDIRECTS;
    if (!::WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature,
                            sizeof(feature))) {
      Fail();
      return nullptr;
    }
    return std::make_unique<WinHttpRequest>(std::move(request));
  }

 private:
  WinHttpHandle connection_;
};

class WinHttpSession final : public HttpSession {
 public:
  explicit WinHttpSession(SharedWinHttpHandle session) : session_(std::move(session)) {}

  std::unique_ptr<HttpConnection> Connect(const std::string& host, std::uint16_t port) override {
    const std::wstring wideHost = Wide(host);
    WinHttpHandle connection(::WinHttpConnect(session_.get(), wideHost.c_str(), port, 0));
    if (!connection) {
      Fail();
      return nullptr;
    }
    return std::make_unique<WinHttpConnection>(std::move(connection));
  }

  bool GetProxyForUrl(const std::string& url, const HttpAutoProxyOptions& options,
                      std::string& proxy, bool& hasProxy,
                      std::vector<std::string>& skippedEntries) override {
    // WinHTTP hands back its own "host:port" list and never names entries it left out.
    skippedEntries.clear();
    Win32Error error = kErrorSuccess;
    if (!win32::FindProxyForUrl(session_, url, options, proxy, hasProxy, error)) {
      return Fail(error);
    }
    return true;
  }

 private:
  // Shared with a proxy discovery worker that may outlive this object.
  SharedWinHttpHandle session_;
};

class WinHttp final : public Http {
 public:
  std::unique_ptr<HttpSession> OpenSession(const std::string& userAgent, HttpAccess access,
                                           const std::string& proxy,
                                           bool forProxyDiscovery) override {
    const std::wstring wideAgent = Wide(userAgent);
    const std::wstring wideProxy = Wide(proxy);
    const bool named = access == HttpAccess::kNamedProxy;
    WinHttpHandle session(
        ::WinHttpOpen(wideAgent.c_str(),
                      named ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                      named ? wideProxy.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                      forProxyDiscovery ? WINHTTP_FLAG_ASYNC : 0));
    if (!session || !RestrictToModernTls(session.get()) || !NeverRedirect(session.get()) ||
        !ApplyTestTimeouts(session.get())) {
      Fail();
      return nullptr;
    }
    return std::make_unique<WinHttpSession>(win32::ShareWinHttpHandle(std::move(session)));
  }

  bool CrackUrl(const std::string& url, HttpUrlParts& parts) override {
    const std::wstring wideUrl = Wide(url);
    if (wideUrl.size() > std::numeric_limits<DWORD>::max()) return Fail(ERROR_INVALID_PARAMETER);
    URL_COMPONENTS components{};
    components.dwStructSize = sizeof(components);
    // Pointers into the URL and their lengths; no user name or password is asked for.
    components.dwSchemeLength = static_cast<DWORD>(-1);
    components.dwHostNameLength = static_cast<DWORD>(-1);
    components.dwUrlPathLength = static_cast<DWORD>(-1);
    components.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wideUrl.c_str(), static_cast<DWORD>(wideUrl.size()), 0, &components)) {
      return Fail();
    }
    const auto text = [](const wchar_t* start, DWORD length) {
      return start == nullptr ? std::string() : Narrow(std::wstring_view(start, length));
    };
    parts.scheme = text(components.lpszScheme, components.dwSchemeLength);
    parts.host = text(components.lpszHostName, components.dwHostNameLength);
    parts.port = components.nPort;
    parts.path = text(components.lpszUrlPath, components.dwUrlPathLength);
    parts.extraInfo = text(components.lpszExtraInfo, components.dwExtraInfoLength);
    return true;
  }

  Win32Error LastError() const override { return lastHttpError; }
};

}  // namespace

void SetHttpTimeoutsForTesting(const HttpTimeouts& timeouts) {
  const std::lock_guard<std::mutex> lock(testTimeoutsMutex);
  if (timeouts.connectMilliseconds == HttpTimeouts{}.connectMilliseconds &&
      timeouts.stallMilliseconds == HttpTimeouts{}.stallMilliseconds) {
    testTimeouts.reset();
  } else {
    testTimeouts = timeouts;
  }
}

// The test CA is trusted through the machine's Root store (under wine: the prefix's), which a
// test program fills before its first TLS connection; WinHTTP takes no CA file.
void TrustCertificateAuthorityForTesting(const std::string&) {}

Http& SystemHttp() {
  static WinHttp http;
  return http;
}

}  // namespace platform
