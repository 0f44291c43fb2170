// A platform::Http that records every call (the close of each handle included) and answers as
// the test tells it: any call can fail with any error, statuses and offered schemes come from
// queues, and proxy discovery gives a scripted answer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/http.h"

namespace upload_test {

struct ProxyAnswer {
  bool answered = false;  // GetProxyForUrl's result
  std::string proxy;
  bool hasProxy = false;
  std::vector<std::string> skippedEntries;
};

struct AuthSchemesAnswer {
  std::uint32_t supported = platform::kHttpAuthSchemeBasic;
  std::uint32_t first = platform::kHttpAuthSchemeBasic;
  std::uint32_t target = platform::kHttpAuthTargetServer;
};

class FakeHttp : public platform::Http {
 public:
  // The calls in order, each as "Name(arguments)".
  std::vector<std::string> calls;
  // The body bytes written after each Send, one entry per Send.
  std::vector<std::string> bodies;

  // Makes the `occurrence`-th call (0-based, counted per name) of `name` fail with `error`;
  // occurrence -1 makes every call of that name fail.
  void Fail(const std::string& name, platform::Win32Error error, int occurrence = -1);
  // WriteData reports one byte fewer than it was given, on its `occurrence`-th call.
  void ShortWrite(int occurrence) { shortWrite_ = occurrence; }

  // Statuses answered in turn; 200 once they run out.
  std::vector<std::uint32_t> statuses;
  // Scheme answers in turn; the default answer (Basic, for the server) once they run out.
  std::vector<AuthSchemesAnswer> authSchemes;
  ProxyAnswer scriptAnswer;  // for a script URL
  ProxyAnswer detectAnswer;  // for auto-detection

  // The names of the calls only, in order.
  std::vector<std::string> CallNames() const;
  // How many calls of `name` were made.
  int Count(const std::string& name) const;

  std::unique_ptr<platform::HttpSession> OpenSession(const std::string& userAgent,
                                                     platform::HttpAccess access,
                                                     const std::string& proxy,
                                                     bool forProxyDiscovery) override;
  bool CrackUrl(const std::string& url, platform::HttpUrlParts& parts) override;
  platform::Win32Error LastError() const override { return lastError_; }

  // For the fake's handles: records the call and tells whether it is to fail (setting the
  // last error then).
  bool Call(const std::string& name, const std::string& arguments);
  void Record(const std::string& text) { calls.push_back(text); }
  std::uint32_t NextStatus();
  AuthSchemesAnswer NextAuthSchemes();
  bool IsShortWrite() { return shortWrite_ == writes_++; }

 private:
  std::map<std::string, int> counts_;
  std::map<std::string, std::map<int, platform::Win32Error>> failures_;
  std::size_t nextStatus_ = 0;
  std::size_t nextAuthSchemes_ = 0;
  int shortWrite_ = -1;
  int writes_ = 0;
  platform::Win32Error lastError_ = 0;
};

}  // namespace upload_test
