// The servers of the ctest fixture as a test on either target finds them.
#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace testing_support
