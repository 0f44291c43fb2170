// Digests and decoding the backend needs, over OpenSSL's libcrypto.
#pragma once

#include <optional>
#include <string>

namespace backend {

// SHA-256 of `bytes` as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& bytes);

// Standard base64 decoded; nullopt when `text` is not valid base64.
std::optional<std::string> DecodeBase64(const std::string& text);

}  // namespace backend
