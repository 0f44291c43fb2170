// The servers of the ctest fixture as a test on either target finds them.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/host_tools.h"
#include "support/test_servers.h"

namespace testing_support {
namespace {

TEST(TestServersTest, FixtureNamesRunningServers) {
  const auto servers = FixtureTestServers();
  SKIP_WITHOUT_TEST_SERVERS(servers);
  for (const BackendFolder* backend :
       {&servers->backend, &servers->expired, &servers->otherCa, &servers->wrongHost}) {
    SCOPED_TRACE(backend->path().string());
    EXPECT_TRUE(std::filesystem::exists(backend->path() / "ready"));
    EXPECT_GT(backend->HttpsPort(), 0);
    EXPECT_GT(backend->HttpPort(), 0);
    EXPECT_GT(backend->SilentPort(), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(servers->caFile));
  EXPECT_TRUE(std::filesystem::exists(servers->certsFolder / "server.pem"));
  EXPECT_FALSE(servers->user.empty());
  EXPECT_GT(servers->proxyPort, 0);
  EXPECT_GT(servers->authProxyPort, 0);
  EXPECT_NE(servers->proxyPort, servers->authProxyPort);
  EXPECT_EQ(
      servers->backend.EndpointUrl(),
      "https://localhost:" + std::to_string(servers->backend.HttpsPort()) + "/norvane_pickwell");
}

TEST(TestServersTest, ScriptWrittenByTheTestIsWhatTheBackendReads) {
  const auto servers = FixtureTestServers();
  SKIP_WITHOUT_TEST_SERVERS(servers);
  const auto& backend = servers->backend;
  backend.SetScript({"401 Basic", "201"});
  EXPECT_EQ(backend.RemainingScript(), (std::vector<std::string>{"401 Basic", "201"}));
  backend.SetScript({});
  EXPECT_TRUE(backend.RemainingScript().empty());
}

// On the Linux host curl reaches the fixture's backend directly and through both proxies (the
// one with BasicAuth only with its credentials); the bad certificates are refused.
TEST(TestServersTest, FixtureServersAnswerDirectlyAndThroughTheProxies) {
  const auto servers = FixtureTestServers();
  SKIP_WITHOUT_TEST_SERVERS(servers);
  SKIP_WITHOUT_HOST_TOOL("curl");
  const auto& backend = servers->backend;
  backend.SetScript({});
  const std::string head = "curl -sS --max-time 30 -o /dev/null -I --cacert " +
                           ShellQuote(servers->caFile.string()) + " -u " +
                           ShellQuote(servers->user + ":" + servers->password) + " ";
  const auto url = [](const BackendFolder& folder) {
    return ShellQuote(folder.EndpointUrl() + "\\vlift_fixture.zip");
  };
  const std::string proxy = "-x http://127.0.0.1:" + std::to_string(servers->proxyPort) + " ";
  const std::string authProxy =
      "-x http://127.0.0.1:" + std::to_string(servers->authProxyPort) + " ";
  const std::string proxyCredentials =
      "-U " + ShellQuote(servers->authProxyUser + ":" + servers->authProxyPassword) + " ";

  const auto mark = backend.Journal().size();
  EXPECT_TRUE(RunHostCommand(head + url(backend)));
  EXPECT_TRUE(RunHostCommand(head + proxy + url(backend)));
  EXPECT_FALSE(RunHostCommand(head + authProxy + url(backend) + " 2>/dev/null"));
  EXPECT_TRUE(RunHostCommand(head + authProxy + proxyCredentials + url(backend)));
  const auto journal = backend.JournalSince(mark);
  ASSERT_EQ(journal.size(), 3u);
  for (const auto& request : journal) {
    EXPECT_EQ(request.method, "HEAD");
    EXPECT_EQ(request.target, "/norvane_pickwell\\vlift_fixture.zip");
    EXPECT_EQ(request.credentials, "good");
    EXPECT_EQ(request.status, 200);
  }
  for (const BackendFolder* refused : {&servers->expired, &servers->otherCa, &servers->wrongHost}) {
    SCOPED_TRACE(refused->path().string());
    EXPECT_FALSE(RunHostCommand(head + url(*refused) + " 2>/dev/null"));
    EXPECT_TRUE(refused->Journal().empty());
  }
}

}  // namespace
}  // namespace testing_support
