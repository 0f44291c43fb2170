/*
 * Finds a PAC script by DNS auto-detection: it reads the resolver configuration, builds the
 * candidate URLs, fetches them in order under one overall deadline, and evaluates the first script
 * fetched.
 */
#include "platform/posix/wpad_discovery.h"

#include <algorithm>
#include <fstream>

#include "platform/http.h"
#include "platform/posix/pac_fetch.h"
#include "platform/posix/pac_sandboxed_evaluation.h"
#include "platform/posix/wpad_candidates.h"

namespace platform::posix {

namespace {

constexpr std::size_t kMaxResolverConfSize = 64 * 1024;

// The first kMaxResolverConfSize bytes of the file ("" when it cannot be read).
std::string ReadResolverConf(const std::string& path) {
  // A file that cannot be opened reads nothing, so gcount is 0 and the text is empty.
  std::ifstream file(path, std::ios::binary);
  std::string text(kMaxResolverConfSize, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

}  // namespace

bool EvaluateDetectedScript(const std::string& url, const std::string& host,
                            const WpadSettings& settings, std::string& answer, Win32Error& error) {
  answer.clear();
  const std::vector<std::string> candidates =
      WpadScriptUrls(SearchDomainsFromResolverConf(ReadResolverConf(settings.resolverConfPath)));
  const auto deadline = std::chrono::steady_clock::now() + settings.searchTimeout;
  for (const std::string& candidate : candidates) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Each fetch gets the time left, capped at kPacFetchTimeout.
    if (left.count() <= 0) break;
    std::string script;
    if (!FetchPacScript(candidate, settings.connectTo, script, error,
                        std::min(left, kPacFetchTimeout))) {
      // After a failed fetch the next candidate is tried; if every one fails, the error is
      // replaced below.
      continue;
    }
    // Only the first fetched script is evaluated; if it fails, that result is returned without
    // trying later candidates.
    return EvaluatePacScriptSandboxed(script, url, host, settings.limits, answer, error);
  }
  error = kErrorWinHttpAutodetectionFailed;
  return false;
}

}  // namespace platform::posix
