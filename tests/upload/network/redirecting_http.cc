/*
 * Wraps the system client so that auto-detection never reaches the network and the build's
 * endpoint URL is split as the local backend's URL. Sessions opened for proxy discovery are
 * wrapped in DetectionFreeSession, which answers auto-detection itself with the
 * autodetection-failed error and passes script lookups to the real session; every other call goes
 * to the real client. The shared flag ownErrorIsLast_ decides which error LastError reports: only
 * an answered detection sets it, and each call that reaches the real client clears it.
 */
#include "redirecting_http.h"

#include <utility>
#include <vector>

#include "upload/endpoint_configuration.h"

namespace upload_test {

class DetectionFreeSession : public platform::HttpSession {
 public:
  DetectionFreeSession(RedirectingHttp& http, std::unique_ptr<platform::HttpSession> session)
      : http_(http), session_(std::move(session)) {}

  std::unique_ptr<platform::HttpConnection> Connect(const std::string& host,
                                                    std::uint16_t port) override {
    // Connect reaches the real client, so from here on its error is the one LastError must report.
    http_.ownErrorIsLast_ = false;
    return session_->Connect(host, port);
  }
  bool GetProxyForUrl(const std::string& url, const platform::HttpAutoProxyOptions& options,
                      std::string& proxy, bool& hasProxy,
                      std::vector<std::string>& skippedEntries) override {
    if (options.autoDetect) {
      ++http_.detections_;
      // Counted and answered without asking the network; the flag keeps this error as LastError
      // until a call reaches the real client.
      http_.ownError_ = platform::kErrorWinHttpAutodetectionFailed;
      http_.ownErrorIsLast_ = true;
      return false;
    }
    http_.ownErrorIsLast_ = false;
    return session_->GetProxyForUrl(url, options, proxy, hasProxy, skippedEntries);
  }

 private:
  RedirectingHttp& http_;
  std::unique_ptr<platform::HttpSession> session_;
};

RedirectingHttp::RedirectingHttp(std::string backendUrl)
    : system_(platform::SystemHttp()), backendUrl_(std::move(backendUrl)) {}

std::unique_ptr<platform::HttpSession> RedirectingHttp::OpenSession(const std::string& userAgent,
                                                                    platform::HttpAccess access,
                                                                    const std::string& proxy,
                                                                    bool forProxyDiscovery) {
  ownErrorIsLast_ = false;
  auto session = system_.OpenSession(userAgent, access, proxy, forProxyDiscovery);
  // Only discovery sessions get the wrapper; a null session is returned as is, so the caller sees
  // the real client's failure and error.
  if (!session || !forProxyDiscovery) return session;
  return std::make_unique<DetectionFreeSession>(*this, std::move(session));
}

bool RedirectingHttp::CrackUrl(const std::string& url, platform::HttpUrlParts& parts) {
  ownErrorIsLast_ = false;
  // Only the exact endpoint URL string is replaced; any other URL, such as a proxy script's, is
  // split as given.
  return system_.CrackUrl(url == upload::kEndpointUrl ? backendUrl_ : url, parts);
}

platform::Win32Error RedirectingHttp::LastError() const {
  // This object's own answer is the last error until the next call goes to the real client
  // (every upload opens a session right after auto-detection).
  return ownErrorIsLast_ ? ownError_ : system_.LastError();
}

}  // namespace upload_test
