// The authentication schemes a WWW-Authenticate or Proxy-Authenticate header offers, as
// WinHTTP's scheme bits.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::posix {

struct OfferedSchemes {
  std::uint32_t supported = 0;  // every known scheme offered
  std::uint32_t first = 0;      // the first known scheme, in the server's order
};

// Adds the schemes of one header value ("Basic realm=\"x\", Digest realm=..." or "NTLM") to
// `offered`. Unknown schemes are left out; auth parameters (name=value) are not schemes.
void AddOfferedSchemes(std::string_view headerValue, OfferedSchemes& offered);

}  // namespace platform::posix
