/*
 * Windows hooks for the network tests: the test CA goes once into the Root store for the whole
 * program, and each backslash in an object name becomes %5C.
 */
#include <memory>

#include "network_platform.h"
#include "platform/win32/http/trusted_root_certificate.h"

namespace upload_test {

bool TrustTestCertificateAuthority(const std::string& caFile, std::string& failure) {
  // Installed once, removed from the store when the program ends.
  static const auto trusted = std::make_unique<http_test::TrustedRootCertificate>(caFile);
  failure = trusted->Failure();
  return trusted->Installed();
}

std::string ObjectNameOnTheWire(const std::string& objectName) {
  std::string wire;
  for (const char c : objectName) {
    if (c == '\\') {
      wire += "%5C";
    } else {
      wire += c;
    }
  }
  return wire;
}

}  // namespace upload_test
