#include "platform/posix/http_proxy_entry.h"

#include <gtest/gtest.h>

namespace {

using platform::posix::CurlProxyUrl;

TEST(HttpProxyEntryTest, TheFirstEntryOfAListBecomesAnHttpProxyUrl) {
  const struct {
    const char* list;
    const char* url;
  } cases[] = {
      {"127.0.0.1:8888;", "http://127.0.0.1:8888"},
      {"127.0.0.1:8888", "http://127.0.0.1:8888"},
      {"proxy.example:3128;other.example:8080;", "http://proxy.example:3128"},
      {";; proxy.example:3128", "http://proxy.example:3128"},
      {"[::1]:8888;", "http://[::1]:8888"},
      // No port number: WinHTTP's default port for a proxy.
      {"proxy.example:;", "http://proxy.example:80"},
      {"proxy.example", "http://proxy.example:80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    std::string url;
    ASSERT_TRUE(CurlProxyUrl(c.list, url));
    EXPECT_EQ(url, c.url);
  }
}

TEST(HttpProxyEntryTest, EntriesThatAreNotHostAndPortAreRefused) {
  for (const char* list : {"", ";", " ; ", "proxy:port;", "proxy:99999;", "user:pw@proxy:80;",
                           "proxy:80/path;", ":8080;"}) {
    SCOPED_TRACE(list);
    std::string url = "unchanged";
    EXPECT_FALSE(CurlProxyUrl(list, url));
    EXPECT_EQ(url, "unchanged");
  }
}

}  // namespace
