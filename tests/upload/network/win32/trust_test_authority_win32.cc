#include "redirecting_http.h"

namespace upload_test {

// The test servers' fixture puts the test CA into the wine prefix's Root store, which WinHTTP
// verifies against.
void TrustTestCertificateAuthority(const std::string&) {}

}  // namespace upload_test
