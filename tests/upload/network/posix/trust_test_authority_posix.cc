/*
 * Trusts the test servers' CA through the client's testing call; nothing reports a failure.
 */
#include "platform/http_testing.h"
#include "redirecting_http.h"

namespace upload_test {

void TrustTestCertificateAuthority(const std::string& caFile) {
  platform::TrustCertificateAuthorityForTesting(caFile);
}

}  // namespace upload_test
