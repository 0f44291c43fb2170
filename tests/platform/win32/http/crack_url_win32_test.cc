// WinHttpCrackUrl splits the endpoint URL into the parts the connection and request need.
#include <gtest/gtest.h>

#include <string>

#include "platform/http.h"

namespace {

// Each URL goes through the system WinHTTP cracker. The default port is filled in per scheme (443,
// 80) and an explicit port is kept. Query and fragment are split off as extra info, a missing path
// stays empty, and case and backslashes pass through unchanged.
TEST(CrackUrlWin32Test, SplitsSchemeHostPortPathAndExtra) {
  const struct {
    std::string url;
    platform::HttpUrlParts expected;
  } cases[] = {
      {"https://backend.example/norvane_pickwell",
       {"https", "backend.example", 443, "/norvane_pickwell", ""}},
      {"https://localhost:8443/norvane_pickwell?id=1",
       {"https", "localhost", 8443, "/norvane_pickwell", "?id=1"}},
      {"http://127.0.0.1/wpad.dat?a=1#top", {"http", "127.0.0.1", 80, "/wpad.dat", "?a=1#top"}},
      {"https://localhost", {"https", "localhost", 443, "", ""}},
      {"HTTPS://LocalHost:1/a\\b", {"HTTPS", "LocalHost", 1, "/a\\b", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    platform::HttpUrlParts parts;
    ASSERT_TRUE(platform::SystemHttp().CrackUrl(c.url, parts))
        << platform::SystemHttp().LastError();
    EXPECT_EQ(parts.scheme, c.expected.scheme);
    EXPECT_EQ(parts.host, c.expected.host);
    EXPECT_EQ(parts.port, c.expected.port);
    EXPECT_EQ(parts.path, c.expected.path);
    EXPECT_EQ(parts.extraInfo, c.expected.extraInfo);
  }
}

// A bare word, a non-HTTP scheme and an empty string all fail the same way, and the reason is read
// back through LastError after the failed call.
TEST(CrackUrlWin32Test, RefusesWhatIsNotAnHttpUrl) {
  const struct {
    std::string url;
    platform::Win32Error expected;
  } cases[] = {
      {"norvane_pickwell", platform::kErrorWinHttpUnrecognizedScheme},
      {"ftp://localhost/file", platform::kErrorWinHttpUnrecognizedScheme},
      {"", platform::kErrorWinHttpUnrecognizedScheme},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    platform::HttpUrlParts parts;
    EXPECT_FALSE(platform::SystemHttp().CrackUrl(c.url, parts));
    EXPECT_EQ(platform::SystemHttp().LastError(), c.expected);
  }
}

}  // namespace
