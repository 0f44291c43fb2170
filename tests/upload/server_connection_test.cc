/*
 * Tests how upload::OpenServerConnection picks a proxy and opens a session and connection, using
 * FakeHttp to script answers and inject failures. FakeHttp records each platform call as a text
 * line, and LogFixture captures log messages, so each test checks both the call order and the log.
 * The search runs in order: explicit server and port, then the configuration script, then
 * auto-detection, then a direct session. The later tests call GetProxyListFromScript and
 * DetectProxyList directly to pin down their output lists and return values.
 */
#include "upload/server_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_http.h"
#include "support/log_fixture.h"
#include "upload/endpoint_configuration.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using upload::ConnectionSettings;
using upload_test::FakeHttp;

const std::string kEndpoint = upload::kEndpointUrl;
// Discovery and default sessions differ only in their last field, so a test can tell the lookup
// session apart from the session that is handed back.
const std::string kDiscoverySession = "OpenSession(Pickwell/2.0,0,,discovery)";
const std::string kDefaultSession = "OpenSession(Pickwell/2.0,0,,session)";
// Expected record of an auto-detect lookup for the endpoint; kScript below is the same lookup
// against the configured script URL.
const std::string kDetect = "GetProxyForUrl(" + kEndpoint + ",detect)";
const std::string kScriptUrl = "http://127.0.0.1:8081/proxy.pac";
const std::string kScript = "GetProxyForUrl(" + kEndpoint + "," + kScriptUrl + ")";
const std::string kConnect = "Connect(backend.test,443)";

// A proxy session differs from kDefaultSession in its second field and carries the tried entry, so
// each candidate shows up in the call record.
std::string ProxySession(const std::string& entry) {
  return "OpenSession(Pickwell/2.0,3," + entry + ",session)";
}

// Setting only the server and port with useProxy skips discovery entirely, as the test named for
// it checks.
ConnectionSettings WithProxyServer(const std::string& server, const std::string& port) {
  ConnectionSettings settings;
  settings.proxyServer = server;
  settings.proxyPort = port;
  settings.useProxy = true;
  return settings;
}

// Sets a script URL with no server, which sends the search to the script first.
ConnectionSettings WithScript() {
  ConnectionSettings settings;
  settings.configScript = kScriptUrl;
  settings.useProxy = true;
  return settings;
}

// LoggedMessages() comes from LogFixture; http_ is shared by the code under test and the
// assertions.
class ServerConnectionTest : public testing_support::LogFixture {
 protected:
  // Opens the connection; true when one came back. The handles are closed before returning.
  bool Open(const ConnectionSettings& settings) {
    std::unique_ptr<platform::HttpSession> session;
    auto connection = upload::OpenServerConnection(http_, settings, "backend.test", 443, session);
    // Recording whether the session survived lets tests tell a failed Connect (session kept) from
    // a failure to open any session.
    sessionOpen_ = session != nullptr;
    return connection != nullptr;
  }

  FakeHttp http_;
  bool sessionOpen_ = false;
};

// The discovery session is closed before the default session opens, so two sessions never appear
// open together in the record.
TEST_F(ServerConnectionTest, NothingConfiguredAndNothingDetectedConnectsDirectly) {
  http_.Fail("GetProxyForUrl", platform::kErrorWinHttpAutodetectionFailed);
  EXPECT_TRUE(Open({}));
  EXPECT_THAT(LoggedMessages(), ElementsAre("No auto proxy configuration info found, 0x2f94",
                                            "Using direct connection for communication"));
  EXPECT_THAT(http_.calls,
              ElementsAre(kDiscoverySession, kDetect, "CloseSession()", kDefaultSession, kConnect,
                          "CloseConnection()", "CloseSession()"));
}

// With nothing configured, the detected entry is used even though useProxy is false.
TEST_F(ServerConnectionTest, NothingConfiguredUsesTheDetectedList) {
  http_.detectAnswer = {true, "wpad-proxy:3128", true, {}};
  EXPECT_TRUE(Open({}));
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Trying proxy wpad-proxy:3128", "Using proxy for communication"));
  EXPECT_THAT(http_.calls, ElementsAre(kDiscoverySession, kDetect, "CloseSession()",
                                       ProxySession("wpad-proxy:3128"), kConnect,
                                       "CloseConnection()", "CloseSession()"));
}

TEST_F(ServerConnectionTest, ProxyServerAndPortGiveOneEntryAndNoDiscovery) {
  EXPECT_TRUE(Open(WithProxyServer("proxy.test", "8080")));
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Proxy is enabled for communication", "Trying proxy proxy.test:8080",
                          "Using proxy for communication"));
  EXPECT_THAT(http_.calls, ElementsAre(ProxySession("proxy.test:8080"), kConnect,
                                       "CloseConnection()", "CloseSession()"));
}

// The empty port is not checked; "proxy.test:" goes to OpenSession as written.
TEST_F(ServerConnectionTest, ProxyServerWithAnEmptyPortIsHandedOnWithItsColon) {
  EXPECT_TRUE(Open(WithProxyServer("proxy.test", "")));
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Proxy is enabled for communication",
                          "Trying proxy proxy.test:", "Using proxy for communication"));
  EXPECT_EQ(http_.calls.front(), ProxySession("proxy.test:"));
}

// The failure applies to the first OpenSession, the proxy one, so the retry without a proxy
// succeeds.
TEST_F(ServerConnectionTest, RefusedProxyServerFallsBackToADirectSession) {
  http_.Fail("OpenSession", platform::kErrorWinHttpInvalidUrl, 0);
  EXPECT_TRUE(Open(WithProxyServer("proxy.test", "80a")));
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Proxy is enabled for communication", "Trying proxy proxy.test:80a",
                          "Unable to use proxy to open http connection, 0x2ee5",
                          "Using direct connection for communication"));
  EXPECT_THAT(http_.calls, ElementsAre(ProxySession("proxy.test:80a"), kDefaultSession, kConnect,
                                       "CloseConnection()", "CloseSession()"));
}

// The entries are split on ';' and the first is tried before the second; only a successful proxy
// session leads to Connect.
TEST_F(ServerConnectionTest, ScriptEntriesWithoutFinalSemicolonAreTriedInOrder) {
  http_.scriptAnswer = {true, "first.test:8080;second.test:3128", true, {}};
  http_.Fail("OpenSession", platform::kErrorNotEnoughMemory, 1);  // the first entry
  EXPECT_TRUE(Open(WithScript()));
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Using proxy auto config script", "Using pac file URL " + kScriptUrl,
                          "Trying proxy first.test:8080",
                          "Unable to use proxy to open http connection, 0x8",
                          "Trying proxy second.test:3128", "Using proxy for communication"));
  EXPECT_THAT(http_.calls,
              ElementsAre(kDiscoverySession, kScript, "CloseSession()",
                          ProxySession("first.test:8080"), ProxySession("second.test:3128"),
                          kConnect, "CloseConnection()", "CloseSession()"));
}

TEST_F(ServerConnectionTest, EveryEntryRefusedGivesADirectSession) {
  // A trailing ';' adds no empty third entry, because after two failures the next session is the
  // direct one.
  http_.scriptAnswer = {true, "first.test:8080;second.test:3128;", true, {}};
  // Index 1 is the first proxy entry, since index 0 is the discovery session.
  http_.Fail("OpenSession", platform::kErrorNotEnoughMemory, 1);
  http_.Fail("OpenSession", platform::kErrorWinHttpInvalidUrl, 2);
  EXPECT_TRUE(Open(WithScript()));
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Using proxy auto config script", "Using pac file URL " + kScriptUrl,
                          "Trying proxy first.test:8080",
                          "Unable to use proxy to open http connection, 0x8",
                          "Trying proxy second.test:3128",
                          "Unable to use proxy to open http connection, 0x2ee5",
                          "Using direct connection for communication"));
  // Four sessions: discovery, the two entries, then direct.
  EXPECT_EQ(http_.Count("OpenSession"), 4);
  // Index 5 follows discovery, lookup, close and the two refused proxy sessions.
  EXPECT_EQ(http_.calls[5], kDefaultSession);
}

// A script that cannot be fetched opens a second discovery session for auto-detection.
TEST_F(ServerConnectionTest, ScriptThatCannotBeFetchedFallsBackToAutoDetection) {
  http_.scriptAnswer = {false, "", false, {}};
  http_.Fail("GetProxyForUrl", platform::kErrorWinHttpUnableToDownloadScript, 0);
  http_.detectAnswer = {true, "wpad-proxy:3128", true, {}};
  EXPECT_TRUE(Open(WithScript()));
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Using proxy auto config script", "Using pac file URL " + kScriptUrl,
                          "Unable to get proxy configuration using PAC file, 0x2f87",
                          "Trying proxy wpad-proxy:3128", "Using proxy for communication"));
  EXPECT_THAT(http_.calls,
              ElementsAre(kDiscoverySession, kScript, "CloseSession()", kDiscoverySession, kDetect,
                          "CloseSession()", ProxySession("wpad-proxy:3128"), kConnect,
                          "CloseConnection()", "CloseSession()"));
}

// A successful lookup with no proxy counts as failure for both sources, and each logs 0x0 because
// no error was set.
TEST_F(ServerConnectionTest, ScriptWithoutProxyAndNothingDetectedConnectsDirectly) {
  http_.scriptAnswer = {true, "", false, {}};
  http_.detectAnswer = {true, "", false, {}};
  EXPECT_TRUE(Open(WithScript()));
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Using proxy auto config script", "Using pac file URL " + kScriptUrl,
                          "Unable to get proxy configuration using PAC file, 0x0",
                          "No auto proxy configuration info found, 0x0",
                          "Using direct connection for communication"));
  // Index 6 follows two rounds of discovery, lookup and close.
  EXPECT_EQ(http_.calls[6], kDefaultSession);
}

// When the discovery session itself fails, the messages differ from lookup failures ("using PAC"
// instead of "using PAC file", "config info" instead of "configuration info found"), and no lookup
// call is made.
TEST_F(ServerConnectionTest, NoDiscoverySessionForEitherSourceConnectsDirectly) {
  http_.Fail("OpenSession", platform::kErrorNotEnoughMemory, 0);
  http_.Fail("OpenSession", platform::kErrorWinHttpInternalError, 1);
  EXPECT_TRUE(Open(WithScript()));
  EXPECT_THAT(LoggedMessages(), ElementsAre("Using proxy auto config script",
                                            "Unable to get proxy configuration using PAC, 0x8",
                                            "No auto proxy config info, 0x2ee4",
                                            "Using direct connection for communication"));
  EXPECT_THAT(http_.calls, ElementsAre(kDiscoverySession, kDiscoverySession, kDefaultSession,
                                       kConnect, "CloseConnection()", "CloseSession()"));
}

// "DIRECT" and "DIRECT;" (exactly, case-sensitive) mean no proxy, from either source.
struct DirectCase {
  // Picks the answer slot to fill and whether the script settings are used.
  bool fromScript;
  std::string answer;
  // Whether the list should be read as "no proxy".
  bool direct;
};

class DirectProxyListTest : public ServerConnectionTest,
                            public testing::WithParamInterface<DirectCase> {};

// Both sources issue discovery, lookup and close first, so index 3 is always the first session
// that counts.
TEST_P(DirectProxyListTest, OnlyTheExactDirectListsMeanNoProxy) {
  const DirectCase& c = GetParam();
  (c.fromScript ? http_.scriptAnswer : http_.detectAnswer) = {true, c.answer, true, {}};
  EXPECT_TRUE(Open(c.fromScript ? WithScript() : ConnectionSettings()));
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_FALSE(messages.empty());
  if (c.direct) {
    EXPECT_EQ(messages.back(), "Using direct connection for communication");
    EXPECT_EQ(http_.Count("OpenSession"), 2);  // discovery, then the default session
    EXPECT_EQ(http_.calls[3], kDefaultSession);
  } else {
    EXPECT_EQ(messages.back(), "Using proxy for communication");
    // A lowercase "direct" is tried as a host, and the ';' of "direct;" is dropped as a separator.
    EXPECT_EQ(http_.calls[3], ProxySession("direct"));
  }
}

// Covers both spellings from each source, plus lowercase forms that must not match.
INSTANTIATE_TEST_SUITE_P(
    Lists, DirectProxyListTest,
    testing::Values(DirectCase{true, "DIRECT", true}, DirectCase{true, "DIRECT;", true},
                    DirectCase{false, "DIRECT", true}, DirectCase{false, "DIRECT;", true},
                    DirectCase{true, "direct", false}, DirectCase{false, "direct;", false}));

// The proxy session and the direct fallback both fail, so no Connect is attempted and no session
// is handed back.
TEST_F(ServerConnectionTest, NoSessionAtAllReturnsNull) {
  http_.Fail("OpenSession", platform::kErrorNotEnoughMemory, 0);
  http_.Fail("OpenSession", platform::kErrorWinHttpInternalError, 1);
  EXPECT_FALSE(Open(WithProxyServer("proxy.test", "8080")));
  EXPECT_FALSE(sessionOpen_);
  EXPECT_THAT(
      LoggedMessages(),
      ElementsAre("Proxy is enabled for communication", "Trying proxy proxy.test:8080",
                  "Unable to use proxy to open http connection, 0x8",
                  "Using direct connection for communication", "Unable to open http, 0x2ee4"));
  EXPECT_EQ(http_.Count("Connect"), 0);
}

// The session stays open when Connect fails, so only CloseSession appears after Connect.
TEST_F(ServerConnectionTest, ConnectFailureReturnsNullWithTheSessionOpen) {
  http_.Fail("Connect", platform::kErrorWinHttpCannotConnect);
  EXPECT_FALSE(Open(WithProxyServer("proxy.test", "8080")));
  EXPECT_TRUE(sessionOpen_);
  EXPECT_THAT(
      LoggedMessages(),
      ElementsAre("Proxy is enabled for communication", "Trying proxy proxy.test:8080",
                  "Using proxy for communication", "Unable to open http connection, 0x2efd"));
  EXPECT_THAT(http_.calls,
              ElementsAre(ProxySession("proxy.test:8080"), kConnect, "CloseSession()"));
}

// Entries in the skip list are logged before any entry is tried and are never passed to
// OpenSession.
TEST_F(ServerConnectionTest, SkippedScriptEntriesAreNamed) {
  http_.scriptAnswer = {
      true, "http-proxy.test:8080", true, {"SOCKS socks.test:1080", "HTTPS tls.test:443"}};
  EXPECT_TRUE(Open(WithScript()));
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Using proxy auto config script", "Using pac file URL " + kScriptUrl,
                          "Skipping proxy entry SOCKS socks.test:1080, which cannot be used",
                          "Skipping proxy entry HTTPS tls.test:443, which cannot be used",
                          "Trying proxy http-proxy.test:8080", "Using proxy for communication"));
}

// A detection with no list still logs its skipped entries, then returns false and leaves
// "DIRECT;".
TEST_F(ServerConnectionTest, SkippedDetectedEntriesAreNamedEvenWithoutAList) {
  http_.detectAnswer = {true, "", false, {"SOCKS5 socks.test:1080"}};
  std::string list;
  EXPECT_FALSE(upload::DetectProxyList(http_, list));
  EXPECT_EQ(list, "DIRECT;");
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Skipping proxy entry SOCKS5 socks.test:1080, which cannot be used",
                          "No auto proxy configuration info found, 0x0"));
}

// The stale value is replaced, and a ';' is added when the script's list lacks one.
TEST_F(ServerConnectionTest, ScriptListGainsItsFinalSemicolon) {
  http_.scriptAnswer = {true, "a.test:1;b.test:2", true, {}};
  std::string list = "stale";
  EXPECT_TRUE(upload::GetProxyListFromScript(http_, kScriptUrl, list));
  EXPECT_EQ(list, "a.test:1;b.test:2;");
  EXPECT_THAT(http_.calls, ElementsAre(kDiscoverySession, kScript, "CloseSession()"));
}

// Failure clears the list to empty rather than leaving it unchanged or setting it to DIRECT.
TEST_F(ServerConnectionTest, ScriptWithoutAnswerLeavesTheListEmpty) {
  http_.Fail("GetProxyForUrl", platform::kErrorWinHttpBadAutoProxyScript);
  std::string list = "stale";
  EXPECT_FALSE(upload::GetProxyListFromScript(http_, kScriptUrl, list));
  EXPECT_EQ(list, "");
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Using pac file URL " + kScriptUrl,
                          "Unable to get proxy configuration using PAC file, 0x2f86"));
}

// A detected list that already ends in ';' gets no second one, and success logs nothing.
TEST_F(ServerConnectionTest, DetectedListKeepsAFinalSemicolon) {
  http_.detectAnswer = {true, "a.test:1;", true, {}};
  std::string list;
  EXPECT_TRUE(upload::DetectProxyList(http_, list));
  EXPECT_EQ(list, "a.test:1;");
  EXPECT_THAT(LoggedMessages(), ElementsAreArray(std::vector<std::string>{}));
}

// When the detection session cannot open, the fallback is "DIRECT" without the semicolon that a
// failed lookup leaves.
TEST_F(ServerConnectionTest, NoDetectionSessionLeavesDirectWithoutSemicolon) {
  http_.Fail("OpenSession", platform::kErrorWinHttpInternalError);
  std::string list;
  EXPECT_FALSE(upload::DetectProxyList(http_, list));
  EXPECT_EQ(list, "DIRECT");
  EXPECT_THAT(LoggedMessages(), ElementsAre("No auto proxy config info, 0x2ee4"));
}

}  // namespace
