/*
 * Checks that AddOfferedSchemes, called once for each challenge header value, adds a bit to
 * OfferedSchemes for every known scheme it finds and sets first to the earliest one, while it
 * ignores parameters, quoted text and unknown schemes.
 */
#include "platform/posix/http_auth_challenge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http.h"

namespace {

using platform::posix::AddOfferedSchemes;
using platform::posix::OfferedSchemes;

// Short names for the scheme bits, so the expected masks in the table read as ORed flags.
constexpr std::uint32_t kBasic = platform::kHttpAuthSchemeBasic;
constexpr std::uint32_t kNtlm = platform::kHttpAuthSchemeNtlm;
constexpr std::uint32_t kPassport = platform::kHttpAuthSchemePassport;
constexpr std::uint32_t kDigest = platform::kHttpAuthSchemeDigest;
constexpr std::uint32_t kNegotiate = platform::kHttpAuthSchemeNegotiate;

TEST(HttpAuthChallengeTest, HeaderValuesGiveTheOfferedSchemes) {
  const struct {
    std::vector<std::string> headers;  // one value per header line, in order
    std::uint32_t supported;
    std::uint32_t first;
  } cases[] = {
      {{"Basic realm=\"norvane\""}, kBasic, kBasic},
      {{"basic realm=x"}, kBasic, kBasic},  // scheme names are not case-sensitive
      {{"NTLM"}, kNtlm, kNtlm},
      {{"Negotiate"}, kNegotiate, kNegotiate},
      {{"Negotiate YIIB9wYGKwYBBQUCoIIB6zCCAeeg=="}, kNegotiate, kNegotiate},
      {{"Passport1.4 da-status=failed"}, kPassport, kPassport},
      {{"Digest realm=\"r\", nonce=\"abc\", qop=\"auth\""}, kDigest, kDigest},
      // Several challenges in one value; parameters are not schemes.
      {{"Digest realm=\"a, Basic b\", nonce=\"n\", Basic realm=\"r\""}, kDigest | kBasic, kDigest},
      {{"NTLM", "Basic realm=\"r\"", "Negotiate"}, kNtlm | kBasic | kNegotiate, kNtlm},
      // Unknown schemes are left out, and so are parameters named like schemes.
      {{"Bearer realm=\"r\""}, 0, 0},
      {{"Bearer basic=\"1\""}, 0, 0},
      {{"Mutual x", "Basic"}, kBasic, kBasic},
      {{""}, 0, 0},
  };
  for (const auto& c : cases) {
    // Only the first header value names the case in a failure message.
    SCOPED_TRACE(c.headers.front());
    OfferedSchemes offered;
    // All the headers of a case feed one OfferedSchemes, so supported gathers bits across lines
    // and first keeps the earliest known scheme; in the Mutual case first is kBasic, because
    // Mutual adds nothing.
    for (const std::string& header : c.headers) AddOfferedSchemes(header, offered);
    EXPECT_EQ(offered.supported, c.supported);
    EXPECT_EQ(offered.first, c.first);
  }
}

}  // namespace
