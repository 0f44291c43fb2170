// URL forms beyond what both targets' tests share (http_contract_test.cc).
#include <gtest/gtest.h>

#include "platform/posix/http_crack_url.h"

namespace {

using platform::HttpUrlParts;
using platform::Win32Error;
using platform::posix::CrackHttpUrl;

// Each case gives the expected scheme, host, port, path and extra info: the scheme comes back
// lower-cased, the host keeps its case and brackets, user info is dropped, and a missing or empty
// port becomes 443 for https.
TEST(HttpCrackUrlPosixTest, SplitsEveryPart) {
  const struct {
    const char* url;
    HttpUrlParts parts;
  } cases[] = {
      {"HTTPS://Backend.Example/x", {"https", "Backend.Example", 443, "/x", ""}},
      {"https://[::1]:8443/norvane_pickwell", {"https", "[::1]", 8443, "/norvane_pickwell", ""}},
      {"https://[::1]/x", {"https", "[::1]", 443, "/x", ""}},
      {"https://h/p#frag", {"https", "h", 443, "/p", "#frag"}},
      {"https://h?q=1", {"https", "h", 443, "", "?q=1"}},
      {"https://user:pw@h:444/p", {"https", "h", 444, "/p", ""}},
      {"https://h:/p", {"https", "h", 443, "/p", ""}},  // an empty port is the default
      {"http://h:65535", {"http", "h", 65535, "", ""}},
      {"https://h/norvane_pickwell\\vlift.zip",
       {"https", "h", 443, "/norvane_pickwell\\vlift.zip", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpUrlParts parts;
    // ASSERT ends the test at the first URL that fails to split, since comparing its parts would
    // then be meaningless.
    ASSERT_EQ(CrackHttpUrl(c.url, parts), platform::kErrorSuccess);
    EXPECT_EQ(parts.scheme, c.parts.scheme);
    EXPECT_EQ(parts.host, c.parts.host);
    EXPECT_EQ(parts.port, c.parts.port);
    EXPECT_EQ(parts.path, c.parts.path);
    EXPECT_EQ(parts.extraInfo, c.parts.extraInfo);
  }
}

// Schemes other than http and https, and empty input, fail as an unrecognized scheme; a malformed
// authority, a port outside 1 to 65535, an unclosed IPv6 bracket, and spaces or line breaks in the
// path fail as an invalid URL.
TEST(HttpCrackUrlPosixTest, RefusesWhatCannotBeSplit) {
  const struct {
    const char* url;
    Win32Error error;
  } cases[] = {
      {"", platform::kErrorWinHttpUnrecognizedScheme},
      {"file:///etc/passwd", platform::kErrorWinHttpUnrecognizedScheme},
      {"httpx://h/", platform::kErrorWinHttpUnrecognizedScheme},
      {"https:/h/x", platform::kErrorWinHttpInvalidUrl},
      {"https://", platform::kErrorWinHttpInvalidUrl},
      {"https:///path", platform::kErrorWinHttpInvalidUrl},
      {"https://h:0/", platform::kErrorWinHttpInvalidUrl},
      {"https://h:65536/", platform::kErrorWinHttpInvalidUrl},
      {"https://h:44a/", platform::kErrorWinHttpInvalidUrl},
      {"https://[::1/", platform::kErrorWinHttpInvalidUrl},
      {"https://[::1]x/", platform::kErrorWinHttpInvalidUrl},
      {"https://h/a b", platform::kErrorWinHttpInvalidUrl},
      {"https://h/a\r\nX-Injected: 1", platform::kErrorWinHttpInvalidUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpUrlParts parts;
    EXPECT_EQ(CrackHttpUrl(c.url, parts), c.error);
  }
}

}  // namespace
