// One HTTP request driven through libcurl's multi interface in the caller's pace: the request
// is started with the body's total length, the body is pushed in pieces (each one sent before
// the call returns) and the response is then awaited. A read callback that pauses when it has
// nothing to give keeps libcurl waiting for the next piece.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http_testing.h"
#include "platform/posix/curl_handles.h"
#include "platform/posix/http_auth_challenge.h"
#include "platform/win32_error.h"

namespace platform::posix {

// What stays fixed for every sending of one request.
struct CurlRequestSettings {
  std::string url;            // "https://host:port/"
  std::string requestTarget;  // sent as it is in the request line
  std::string verb;
  std::string userAgent;
  std::string proxy;   // "http://host:port" for a named proxy; empty for libcurl's default
  std::string caFile;  // extra trust anchors beside the system's; empty for none
  HttpTimeouts timeouts;
};

struct CurlCredentials {
  long authMask = 0;  // CURLAUTH_*; 0 when none were given
  std::string user;
  std::string password;
};

// The status line and challenges of the answer. A proxy's refusal of CONNECT counts as the
// answer; when it asks for credentials (407, or 401 from some proxies) it is a 407.
struct CurlResponse {
  std::uint32_t status = 0;
  bool fromProxyTunnel = false;
  OfferedSchemes serverSchemes;  // WWW-Authenticate
  OfferedSchemes proxySchemes;   // Proxy-Authenticate
};

class CurlTransfer {
 public:
  // kErrorSuccess with `transfer` set, or the error that prevented it.
  static Win32Error Open(const CurlRequestSettings& settings,
                         std::unique_ptr<CurlTransfer>& transfer);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Connects (or reuses the connection) and sends the request line and headers; returns when
  // libcurl wants the body, or, without a body, once the request went out. A previous sending
  // of the same request is ended first.
  Win32Error Start(std::uint64_t totalLength, const CurlCredentials& server,
                   const CurlCredentials& proxy);
  // Hands over the next piece of the body and returns once libcurl sent all of it. When the
  // server already answered, the rest of the body is no longer wanted and is dropped.
  Win32Error Write(const char* data, std::size_t size);
  // Waits for the end of the answer (its body is read and dropped, up to a bound).
  Win32Error WaitForResponse(CurlResponse& response);

 private:
  struct HeaderBlock {
    std::uint32_t status = 0;
    bool fromProxyTunnel = false;
    OfferedSchemes serverSchemes;
    OfferedSchemes proxySchemes;
  };

  explicit CurlTransfer(const CurlRequestSettings& settings);
  Win32Error Configure();
  void Detach();
  // Runs libcurl until `reached` holds or the transfer has ended.
  void Drive(const std::function<bool()>& reached);
  void CollectEnd();
  void EndWith(Win32Error error);
  std::uint64_t BytesUploaded() const;
  bool Answered() const;
  Win32Error ErrorOfEnd() const;

  static std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* self);
  static std::size_t OnHeader(char* buffer, std::size_t size, std::size_t count, void* self);
  static std::size_t OnBody(char* buffer, std::size_t size, std::size_t count, void* self);
  static int OnRequestReady(void* self, char* remoteIp, char* localIp, int remotePort,
                            int localPort);
  void OnHeaderLine(std::string_view line);

  CurlRequestSettings settings_;
  CurlEasy easy_;
  CurlMulti multi_;
  CurlList headers_;
  bool attached_ = false;

  // The current sending.
  bool started_ = false;
  std::uint64_t total_ = 0;
  std::uint64_t handed_ = 0;
  const char* pending_ = nullptr;
  std::size_t pendingSize_ = 0;
  bool bodyWanted_ = false;    // libcurl asked for body bytes that were not there yet
  bool requestReady_ = false;  // connected; the next header block answers the request
  bool connected_ = false;     // connected at least once: the stall limit applies
  bool ended_ = false;
  Win32Error endError_ = kErrorSuccess;
  std::uint64_t bodyBytesRead_ = 0;
  HeaderBlock block_;
  bool inBlock_ = false;
  std::optional<HeaderBlock> lastBlock_;  // the last complete header block (not 1xx)
  std::chrono::steady_clock::time_point lastActivity_;
};

}  // namespace platform::posix
