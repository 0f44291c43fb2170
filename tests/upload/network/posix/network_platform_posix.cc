/*
 * POSIX hooks for the network tests: the test CA is trusted through the client's testing call, and
 * object names go out unchanged.
 */
#include "network_platform.h"
#include "platform/http_testing.h"

namespace upload_test {

bool TrustTestCertificateAuthority(const std::string& caFile, std::string&) {
  platform::TrustCertificateAuthorityForTesting(caFile);
  return true;
}

std::string ObjectNameOnTheWire(const std::string& objectName) { return objectName; }

}  // namespace upload_test
