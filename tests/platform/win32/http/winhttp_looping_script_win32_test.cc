// A proxy script that never returns: WinHttpGetProxyForUrl keeps its thread busy for good under
// wine, whatever WinHTTP's own timeouts say. Discovery gives up after its own time bound and the
// program goes on. (Its own test program: under wine every later script evaluation in the same
// process waits behind the looping one.)
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/win32/proxy_discovery_win32.h"
#include "winhttp_test_support.h"

namespace {

using http_test::Servers;

class WinHttpLoopingScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TEST_SERVERS(Servers());
    platform::win32::SetProxyDiscoveryTimeoutForTesting(std::chrono::seconds(2));
  }
  void TearDown() override {
    platform::win32::SetProxyDiscoveryTimeoutForTesting(std::chrono::milliseconds(0));
  }
};

TEST_F(WinHttpLoopingScriptTest, DiscoveryGivesUpAndTheProgramGoesOn) {
  Servers()->backend.ServeFile("loop.pac", "function FindProxyForURL(url, host) { for (;;) {} }\n");
  platform::Http& http = platform::SystemHttp();
  platform::HttpAutoProxyOptions options;
  options.configUrl = Servers()->backend.FileUrl("loop.pac");
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    const std::size_t mark = Servers()->backend.Journal().size();
    // The session is closed right after the call gave up, while the worker still runs the
    // script: the worker keeps what it uses alive on its own.
    auto session =
        http.OpenSession(http_test::kAgent, platform::HttpAccess::kDefaultProxy, "", true);
    ASSERT_TRUE(session) << http.LastError();
    std::string proxy = "stale";
    bool hasProxy = true;
    std::vector<std::string> skipped;
    EXPECT_FALSE(session->GetProxyForUrl(Servers()->backend.EndpointUrl(), options, proxy, hasProxy,
                                         skipped));
    EXPECT_EQ(http.LastError(), platform::kErrorWinHttpTimeout);
    EXPECT_FALSE(hasProxy);
    EXPECT_TRUE(proxy.empty());
    session.reset();
    // The first call really fetched the script: its time ran out in the evaluation. (Under wine
    // the second call waits behind the first one's evaluation and fetches nothing.)
    if (attempt == 0) {
      EXPECT_FALSE(Servers()->backend.JournalSince(mark).empty());
    }
  }

  // The program still uploads.
  const std::string body = http_test::PatternBody(1000);
  const auto connected = http_test::ConnectTo(Servers()->backend.HttpsPort());
  ASSERT_TRUE(connected.connection);
  const auto request = connected.connection->OpenRequest("PUT", http_test::kObjectName, true);
  ASSERT_TRUE(request);
  ASSERT_TRUE(request->SetCredentials(platform::kHttpAuthTargetServer,
                                      platform::kHttpAuthSchemeBasic, Servers()->user,
                                      Servers()->password));
  const auto outcome = http_test::Exchange(*request, body);
  ASSERT_TRUE(outcome.sent) << outcome.error;
  EXPECT_EQ(outcome.status, 201u);
}

}  // namespace
