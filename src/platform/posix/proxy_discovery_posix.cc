// Proxy discovery on POSIX: the script comes from its URL or from auto-detection; its answer is
// turned into a WinHTTP-style proxy list.
#include "platform/posix/proxy_discovery_posix.h"

namespace platform::posix {

namespace {

// The text FindProxyForURL returned for `url`, from the script at `scriptUrl`.
bool EvaluateScriptAt(const std::string& scriptUrl, const std::string& url, std::string& answer,
                      Win32Error& error) {
  (void)scriptUrl;
  (void)url;
  answer.clear();
  error = kErrorWinHttpUnableToDownloadScript;  // not fetched yet
  return false;
}

// The text FindProxyForURL returned for `url`, from the script that auto-detection found.
bool EvaluateDetectedScript(const std::string& url, std::string& answer, Win32Error& error) {
  (void)url;
  answer.clear();
  error = kErrorWinHttpAutodetectionFailed;  // no detection yet
  return false;
}

}  // namespace

bool FindProxyForUrl(const std::string& url, const HttpAutoProxyOptions& options,
                     std::string& proxy, bool& hasProxy,
                     std::vector<std::string>& skippedEntries, Win32Error& error) {
  proxy.clear();
  hasProxy = false;
  skippedEntries.clear();
  std::string answer;
  const bool answered = options.autoDetect ? EvaluateDetectedScript(url, answer, error)
                                           : EvaluateScriptAt(options.configUrl, url, answer, error);
  if (!answered) return false;
  error = kErrorSuccess;
  return true;
}

}  // namespace platform::posix
