// The sample endpoint and its server credentials, fixed when the program is built. The
// definitions are generated at configure time (cmake/ScrambleCredentials.cmake); the
// credentials are kept only in scrambled form (see credential_scramble.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace upload {

// Room for the user name and password, in UTF-8 bytes; shorter texts end with a zero byte.
inline constexpr std::size_t kServerUserBytes = 17;
inline constexpr std::size_t kServerPasswordBytes = 10;

// The endpoint's HTTPS URL, path "/norvane_pickwell". Proxy discovery asks for this URL.
extern const char kEndpointUrl[];

extern const std::array<std::uint8_t, kServerUserBytes> kScrambledServerUser;
extern const std::array<std::uint8_t, kServerPasswordBytes> kScrambledServerPassword;

}  // namespace upload
