// The trust anchors the HTTP client adds to the system's: the file the build names
// (VAULTLIFT_CA_FILE), or the one a test set (platform/http_testing.h).
#pragma once

#include <string>

namespace platform::posix {

// The file of extra certificate authorities (PEM); empty when there is none.
std::string ExtraTrustAnchorsFile();

}  // namespace platform::posix
