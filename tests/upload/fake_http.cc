#include "fake_http.h"

#include <utility>

namespace upload_test {

namespace {

class FakeRequest : public platform::HttpRequest {
 public:
  explicit FakeRequest(FakeHttp& http) : http_(http) {}
  ~FakeRequest() override { http_.Record("CloseRequest()"); }

  bool SetCredentials(std::uint32_t target, std::uint32_t scheme, const std::string& user,
                      const std::string& password) override {
    return http_.Call("SetCredentials", std::to_string(target) + "," + std::to_string(scheme) +
                                            "," + user + "," + password);
  }
  bool Send(std::uint64_t totalLength) override {
    if (!http_.Call("Send", std::to_string(totalLength))) return false;
    http_.bodies.emplace_back();
    return true;
  }
  bool WriteData(const void* data, std::size_t size, std::size_t& written) override {
    written = 0;
    if (!http_.Call("WriteData", std::to_string(size))) return false;
    written = http_.IsShortWrite() ? size - 1 : size;
    if (!http_.bodies.empty()) http_.bodies.back().append(static_cast<const char*>(data), written);
    return true;
  }
  bool ReceiveResponse() override { return http_.Call("ReceiveResponse", ""); }
  bool QueryStatusCode(std::uint32_t& status) override {
    if (!http_.Call("QueryStatusCode", "")) return false;
    status = http_.NextStatus();
    return true;
  }
  bool QueryAuthSchemes(std::uint32_t& supported, std::uint32_t& first,
                        std::uint32_t& target) override {
    if (!http_.Call("QueryAuthSchemes", "")) return false;
    const AuthSchemesAnswer answer = http_.NextAuthSchemes();
    supported = answer.supported;
    first = answer.first;
    target = answer.target;
    return true;
  }

 private:
  FakeHttp& http_;
};

class FakeConnection : public platform::HttpConnection {
 public:
  explicit FakeConnection(FakeHttp& http) : http_(http) {}
  ~FakeConnection() override { http_.Record("CloseConnection()"); }

  std::unique_ptr<platform::HttpRequest> OpenRequest(const std::string& verb,
                                                     const std::string& objectName,
                                                     bool secure) override {
    if (!http_.Call("OpenRequest", verb + "," + objectName + "," + (secure ? "secure" : "plain"))) {
      return nullptr;
    }
    return std::make_unique<FakeRequest>(http_);
  }

 private:
  FakeHttp& http_;
};

class FakeSession : public platform::HttpSession {
 public:
  explicit FakeSession(FakeHttp& http) : http_(http) {}
  ~FakeSession() override { http_.Record("CloseSession()"); }

  std::unique_ptr<platform::HttpConnection> Connect(const std::string& host,
                                                    std::uint16_t port) override {
    if (!http_.Call("Connect", host + "," + std::to_string(port))) return nullptr;
    return std::make_unique<FakeConnection>(http_);
  }
  bool GetProxyForUrl(const std::string& url, const platform::HttpAutoProxyOptions& options,
                      std::string& proxy, bool& hasProxy,
                      std::vector<std::string>& skippedEntries) override {
    const std::string source = options.autoDetect ? "detect" : options.configUrl;
    if (!http_.Call("GetProxyForUrl", url + "," + source)) return false;
    const ProxyAnswer& answer = options.autoDetect ? http_.detectAnswer : http_.scriptAnswer;
    proxy = answer.proxy;
    hasProxy = answer.hasProxy;
    skippedEntries = answer.skippedEntries;
    return answer.answered;
  }

 private:
  FakeHttp& http_;
};

}  // namespace

void FakeHttp::Fail(const std::string& name, platform::Win32Error error, int occurrence) {
  failures_[name][occurrence] = error;
}

bool FakeHttp::Call(const std::string& name, const std::string& arguments) {
  calls.push_back(name + "(" + arguments + ")");
  const int occurrence = counts_[name]++;
  const auto found = failures_.find(name);
  if (found == failures_.end()) return true;
  for (const int key : {occurrence, -1}) {
    const auto failure = found->second.find(key);
    if (failure != found->second.end()) {
      lastError_ = failure->second;
      return false;
    }
  }
  return true;
}

std::vector<std::string> FakeHttp::CallNames() const {
  std::vector<std::string> names;
  for (const std::string& call : calls) names.push_back(call.substr(0, call.find('(')));
  return names;
}

int FakeHttp::Count(const std::string& name) const {
  const auto found = counts_.find(name);
  return found == counts_.end() ? 0 : found->second;
}

std::uint32_t FakeHttp::NextStatus() {
  return nextStatus_ < statuses.size() ? statuses[nextStatus_++] : 200;
}

AuthSchemesAnswer FakeHttp::NextAuthSchemes() {
  return nextAuthSchemes_ < authSchemes.size() ? authSchemes[nextAuthSchemes_++]
                                               : AuthSchemesAnswer();
}

std::unique_ptr<platform::HttpSession> FakeHttp::OpenSession(const std::string& userAgent,
                                                             platform::HttpAccess access,
                                                             const std::string& proxy,
                                                             bool forProxyDiscovery) {
  const std::string arguments = userAgent + "," + std::to_string(static_cast<unsigned>(access)) +
                                "," + proxy + "," + (forProxyDiscovery ? "discovery" : "session");
  if (!Call("OpenSession", arguments)) return nullptr;
  return std::make_unique<FakeSession>(*this);
}

bool FakeHttp::CrackUrl(const std::string& url, platform::HttpUrlParts& parts) {
  if (!Call("CrackUrl", url)) return false;
  // Enough of a URL parser for the URLs the tests give: scheme://host[:port][/path][?extra].
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return false;
  parts.scheme = url.substr(0, schemeEnd);
  const std::size_t hostStart = schemeEnd + 3;
  const std::size_t pathStart = std::min(url.find_first_of("/?#", hostStart), url.size());
  const std::string authority = url.substr(hostStart, pathStart - hostStart);
  const std::size_t colon = authority.find(':');
  parts.host = authority.substr(0, colon);
  parts.port = colon == std::string::npos
                   ? (parts.scheme == "https" ? 443 : 80)
                   : static_cast<std::uint16_t>(std::stoi(authority.substr(colon + 1)));
  const std::size_t extraStart = std::min(url.find_first_of("?#", pathStart), url.size());
  parts.path = url.substr(pathStart, extraStart - pathStart);
  parts.extraInfo = url.substr(extraStart);
  return true;
}

}  // namespace upload_test
