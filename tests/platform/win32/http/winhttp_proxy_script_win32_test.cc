// WinHttpGetProxyForUrl with a script URL served over plain HTTP by the local backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http.h"
#include "winhttp_test_support.h"

namespace {

using http_test::Servers;

// The result of one lookup. skipped starts non-empty, so a test can see that GetProxyForUrl
// cleared it; ok and error keep their defaults until a call sets them.
struct Discovery {
  bool ok = false;
  platform::Win32Error error = platform::kErrorSuccess;
  std::string proxy;
  bool hasProxy = false;
  std::vector<std::string> skipped{"left from before"};
};

// Opens a fresh session for every lookup. If the session does not open, ok stays false and error
// holds LastError; error is only set on failure, so a success leaves kErrorSuccess.
Discovery AskScript(const std::string& scriptUrl) {
  platform::Http& http = platform::SystemHttp();
  Discovery result;
  const auto session =
      http.OpenSession(http_test::kAgent, platform::HttpAccess::kDefaultProxy, "", true);
  if (!session) {
    result.error = http.LastError();
    return result;
  }
  platform::HttpAutoProxyOptions options;
  options.configUrl = scriptUrl;
  // The URL asked about is always the backend's endpoint, so only the script decides the answer.
  result.ok = session->GetProxyForUrl(Servers()->backend.EndpointUrl(), options, result.proxy,
                                      result.hasProxy, result.skipped);
  if (!result.ok) result.error = http.LastError();
  return result;
}

// Builds a script whose FindProxyForURL returns `answer` verbatim inside double quotes, so
// `answer` must not contain a quote; Script("DIRECT") returns "DIRECT" for every URL.
std::string Script(const std::string& answer) {
  return "function FindProxyForURL(url, host) {\n  return \"" + answer + "\";\n}\n";
}

class WinHttpProxyScriptTest : public testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_TEST_SERVERS(Servers()); }
};

TEST_F(WinHttpProxyScriptTest, AnswersComeBackAsWinHttpListsThem) {
  const struct {
    std::string name;
    std::string answer;
    bool hasProxy;
    std::string proxy;
    bool onlyUnderWine;  // wine 8 reads the first entry of the answer only
  } cases[] = {
      {"proxy-then-direct.pac", "PROXY 127.0.0.1:8888; DIRECT", true, "127.0.0.1:8888", false},
      {"one-proxy.pac", "PROXY 127.0.0.1:8888", true, "127.0.0.1:8888", false},
      {"direct.pac", "DIRECT", false, "", false},
      {"two-proxies.pac", "PROXY 127.0.0.1:8888; PROXY 127.0.0.1:8889", true, "127.0.0.1:8888",
       true},
      {"socks-first.pac", "SOCKS 127.0.0.1:1080; PROXY 127.0.0.1:8888", false, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Cases that hold only for wine's reading of the first entry are skipped on Windows, such as
    // the SOCKS-first answer that yields no proxy.
    if (c.onlyUnderWine && !http_test::UnderWine()) continue;
    Servers()->backend.ServeFile(c.name, Script(c.answer));
    // The journal length is taken before the lookup, so JournalSince shows only the requests this
    // lookup made.
    const std::size_t mark = Servers()->backend.Journal().size();
    const Discovery result = AskScript(Servers()->backend.FileUrl(c.name));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.hasProxy, c.hasProxy);
    EXPECT_EQ(result.proxy, c.proxy);
    EXPECT_TRUE(result.skipped.empty());
    // The script was fetched from the backend's file server.
    const auto fetched = Servers()->backend.JournalSince(mark);
    ASSERT_FALSE(fetched.empty());
    // The script came over the plain HTTP listener, and its request target is the served name with
    // a leading slash.
    EXPECT_EQ(fetched[0].listener, "http");
    EXPECT_EQ(fetched[0].target, "/" + c.name);
  }
}

TEST_F(WinHttpProxyScriptTest, ScriptThatDoesNotParseFails) {
  // The script ends inside a string literal, so it cannot parse.
  Servers()->backend.ServeFile("broken.pac", "function FindProxyForURL(url, host) { return \"");
  const Discovery result = AskScript(Servers()->backend.FileUrl("broken.pac"));
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.hasProxy);
  EXPECT_TRUE(result.proxy.empty());
  // Windows: ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT; wine 8 reports 14007 for a script error.
  if (http_test::UnderWine()) {
    EXPECT_EQ(result.error, 14007u);
  } else {
    EXPECT_EQ(result.error, platform::kErrorWinHttpBadAutoProxyScript);
  }
}

TEST_F(WinHttpProxyScriptTest, ScriptThatCannotBeFetchedFails) {
  const struct {
    std::string url;
  } cases[] = {
      {"http://127.0.0.1:1/proxy.pac"},                    // nothing listens
      {Servers()->backend.FileUrl("no-such-script.pac")},  // 404
  };
  // Both an unreachable port and a missing file give the same download error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Discovery result = AskScript(c.url);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, platform::kErrorWinHttpUnableToDownloadScript);
  }
}

}  // namespace
