// What the upload's network tests do differently on each target.
#pragma once

#include <string>

namespace upload_test {

// Trusts the test servers' certificate authority for the rest of the test program: POSIX, beside
// the system's anchors in the client; Windows, in the (wine prefix's) LocalMachine Root store,
// removed again when the program ends. False with `failure` set when it could not be done.
bool TrustTestCertificateAuthority(const std::string& caFile, std::string& failure);

// The request target as the client puts an object name on the wire: libcurl sends it as given;
// WinHTTP escapes the characters RFC 3986 calls unsafe, the backslash included (%5C).
std::string ObjectNameOnTheWire(const std::string& objectName);

}  // namespace upload_test
