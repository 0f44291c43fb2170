/*
 * Answers a proxy's challenge on the HEAD pre-flight and picks the scheme shared with the server's
 * challenge. NegotiateProxyAuth sends the request bare first; on a 407 it asks which schemes are
 * offered, takes ChooseAuthScheme's pick, attaches the proxy credentials and sends again, and a
 * second 407 is a failure.
 */
#include "upload/proxy_auth.h"

#include "upload/communication_log.h"

namespace upload {

std::uint32_t ChooseAuthScheme(std::uint32_t supported) {
  // Walked strongest first, so when Basic and NTLM are both offered NTLM is returned.
  for (const std::uint32_t scheme :
       {platform::kHttpAuthSchemeNegotiate, platform::kHttpAuthSchemeNtlm,
        platform::kHttpAuthSchemePassport, platform::kHttpAuthSchemeDigest,
        platform::kHttpAuthSchemeBasic}) {
    if ((supported & scheme) != 0) return scheme;
  }
  return 0;
}

bool NegotiateProxyAuth(const ConnectionSettings& settings, platform::HttpRequest& request) {
  constexpr std::uint32_t kProxyAuthRequired = 407;
  std::uint32_t scheme = 0;  // none chosen yet
  // At most two rounds: a second 407 after credentials ends the loop.
  for (;;) {
    if (scheme != 0) {
      if (settings.proxyUser.empty()) return false;
      // Its result is not examined: a refusal shows as the next 407.
      request.SetCredentials(platform::kHttpAuthTargetProxy, scheme, settings.proxyUser,
                             settings.proxyPassword);
    }
    std::uint32_t status = 0;
    if (!request.Send(0) || !request.ReceiveResponse() || !request.QueryStatusCode(status)) {
      return false;
    }
    // Any other status, a server 401 included, counts as success: the pre-flight only has to get
    // past the proxy.
    if (status != kProxyAuthRequired) return true;
    if (scheme != 0) {
      LogCommunication("Login failed due to invalid proxy credentials");
      return false;
    }
    std::uint32_t supported = 0;
    std::uint32_t first = 0;
    std::uint32_t target = 0;
    if (!request.QueryAuthSchemes(supported, first, target)) return false;
    scheme = ChooseAuthScheme(supported);
    if (scheme == 0) return false;
  }
}

}  // namespace upload
