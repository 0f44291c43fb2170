// Proxy discovery on POSIX: the script comes from its URL or from auto-detection, is evaluated
// in the sandbox, and its answer is turned into a WinHTTP-style proxy list.
#include "platform/posix/proxy_discovery_posix.h"

#include "platform/posix/http_crack_url.h"
#include "platform/posix/pac_fetch.h"
#include "platform/posix/pac_result.h"
#include "platform/posix/pac_sandboxed_evaluation.h"
#include "platform/posix/proxy_discovery_test_seam.h"
#include "platform/posix/wpad_discovery.h"

namespace platform::posix {

namespace {

ProxyDiscoveryTestSeam& Seam() {
  static ProxyDiscoveryTestSeam seam;
  return seam;
}

SandboxLimits Limits() { return Seam().sandboxLimits.value_or(SandboxLimits{}); }

// FindProxyForURL's answer for `url` from the script at `scriptUrl`.
bool EvaluateScriptAt(const std::string& scriptUrl, const std::string& url, const std::string& host,
                      std::string& answer, Win32Error& error) {
  std::string script;
  if (!FetchPacScript(scriptUrl, "", script, error)) return false;
  return EvaluatePacScriptSandboxed(script, url, host, Limits(), answer, error);
}

// Test and demo builds leave detection out, so that their runs never ask a resolver.
constexpr bool kAutoDetectionBuilt = VAULTLIFT_PROXY_AUTODETECT != 0;

}  // namespace

void SetProxyDiscoveryTestSeam(const ProxyDiscoveryTestSeam& seam) { Seam() = seam; }

bool FindProxyForUrl(const std::string& url, const HttpAutoProxyOptions& options,
                     std::string& proxy, bool& hasProxy, std::vector<std::string>& skippedEntries,
                     Win32Error& error) {
  proxy.clear();
  hasProxy = false;
  skippedEntries.clear();
  // The script's second argument is the URL's host.
  HttpUrlParts parts;
  error = CrackHttpUrl(url, parts);
  if (error != kErrorSuccess) return false;
  const std::string& host = parts.host;

  std::string answer;
  bool answered = false;
  if (options.autoDetect) {
    // A build without detection asks no resolver, unless a test points detection elsewhere.
    if (!kAutoDetectionBuilt && Seam().resolverConfPath.empty()) {
      error = kErrorWinHttpAutodetectionFailed;
      return false;
    }
    WpadSettings settings;
    if (!Seam().resolverConfPath.empty()) settings.resolverConfPath = Seam().resolverConfPath;
    settings.connectTo = Seam().wpadConnectTo;
    settings.limits = Limits();
    if (Seam().wpadSearchTimeout) settings.searchTimeout = *Seam().wpadSearchTimeout;
    answered = EvaluateDetectedScript(url, host, settings, answer, error);
  } else {
    answered = EvaluateScriptAt(options.configUrl, url, host, answer, error);
  }
  if (!answered) return false;

  PacProxyList list = ParsePacResult(answer);
  proxy = std::move(list.proxy);
  hasProxy = list.hasProxy;
  skippedEntries = std::move(list.skippedEntries);
  error = kErrorSuccess;
  return true;
}

}  // namespace platform::posix
