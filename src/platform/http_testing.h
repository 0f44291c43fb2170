// Test seams of the HTTP client; the program never calls them.
//
// Time limits: the program keeps WinHTTP's defaults (connect 60 s; a send or a receive that
// makes no progress for 30 s ends the request); tests shorten them so that a server that never
// answers fails quickly instead of slowing the whole suite.
//
// Trust: the test servers present certificates from a test certificate authority.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct HttpTimeouts {
  std::uint32_t connectMilliseconds = 60000;
  std::uint32_t stallMilliseconds = 30000;
};

// The limits of the requests opened from now on, in this process.
void SetHttpTimeoutsForTesting(const HttpTimeouts& timeouts);

// Trusts the certificate authorities of `caFile` (PEM) beside the system's for the requests
// opened from now on. POSIX: it takes the place of the build's VAULTLIFT_CA_FILE. Windows: the
// test CA is trusted through the wine prefix's Root store, so there is nothing to do here.
void TrustCertificateAuthorityForTesting(const std::string& caFile);

}  // namespace platform
