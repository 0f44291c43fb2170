// UploadSample through the system's HTTP client against the local collection backend on
// 127.0.0.1 (the test servers' fixture), with the build's own restored credentials.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "upload_network_fixture.h"

namespace {

using testing::ElementsAre;
using upload::ConnectionSettings;
using upload_test::BackendFolder;
using upload_test::UploadNetworkTest;
using upload_test::WithScript;

// 300000 bytes go out in two chunks: 262144 of 300000 is 87.38 %, logged rounded down as 87, then
// 100. RedirectingHttp answers auto-detection itself, so 0x2f94, the autodetection failure it
// sets, is logged before the direct connection.
TEST_F(UploadNetworkTest, DirectUploadIsStoredByteForByte) {
  Archive(300000);
  bool uploaded = false;
  const auto requests = Upload(servers_->backend, {}, uploaded);
  EXPECT_TRUE(uploaded);
  ASSERT_EQ(requests.size(), 1u);
  ExpectWholePut(requests[0], 201);
  // StoredBody compares the bytes the backend kept, beyond the size and hash that ExpectWholePut
  // checks.
  EXPECT_EQ(servers_->backend.StoredBody(requests[0]), bytes_);
  EXPECT_THAT(LoggedMessages(), ElementsAre("Uploading file " + path_,
                                            "No auto proxy configuration info found, 0x2f94",
                                            "Using direct connection for communication",
                                            "Uploading samples to Norvane back-end",
                                            "Upload status 87 %", "Upload status 100 %", Done()));
}

// The backend's script answers the first PUT with a Basic challenge and the second with 201; both
// requests carry the whole body and the build's credentials.
TEST_F(UploadNetworkTest, UnauthorizedThenCreatedSendsTheBodyTwice) {
  Archive(1000);
  servers_->backend.SetScript({"401 Basic", "201"});
  bool uploaded = false;
  const auto requests = Upload(servers_->backend, {}, uploaded);
  EXPECT_TRUE(uploaded);
  ASSERT_EQ(requests.size(), 2u);
  ExpectWholePut(requests[0], 401);
  ExpectWholePut(requests[1], 201);
  EXPECT_EQ(LoggedMessages().back(), Done());
}

// Two challenges in a row: the client makes no third request, logs the status, and the last
// message is the failure with an error code.
TEST_F(UploadNetworkTest, UnauthorizedTwiceFails) {
  Archive(1000);
  servers_->backend.SetScript({"401 Basic", "401 Basic"});
  bool uploaded = true;
  const auto requests = Upload(servers_->backend, {}, uploaded);
  EXPECT_FALSE(uploaded);
  EXPECT_EQ(requests.size(), 2u);
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2], "Unable to upload sample 401");
  EXPECT_TRUE(EndsInFailure());
}

// Bearer is no scheme the client answers, so it stops after its single request.
TEST_F(UploadNetworkTest, UnauthorizedWithoutSupportedSchemeFails) {
  Archive(1000);
  servers_->backend.SetScript({"401 Bearer"});
  bool uploaded = true;
  const auto requests = Upload(servers_->backend, {}, uploaded);
  EXPECT_FALSE(uploaded);
  EXPECT_EQ(requests.size(), 1u);
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2], "Unable to upload sample, unsupported auth scheme");
  EXPECT_TRUE(EndsInFailure());
}

struct StatusCase {
  std::string script;
  int status;
};

class UploadStatusNetworkTest : public UploadNetworkTest,
                                public testing::WithParamInterface<StatusCase> {};

// Every status in this suite ends the upload after one request, and a redirect's Location is not
// followed.
TEST_P(UploadStatusNetworkTest, OtherStatusIsAFailureAndNotFollowed) {
  Archive(1000);
  servers_->backend.SetScript({GetParam().script});
  bool uploaded = true;
  const auto requests = Upload(servers_->backend, {}, uploaded);
  EXPECT_FALSE(uploaded);
  ASSERT_EQ(requests.size(), 1u);  // a redirect is not followed
  EXPECT_EQ(requests[0].status, GetParam().status);
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2], "Unknown status code received during file upload");
  EXPECT_TRUE(EndsInFailure());
}

// The 301 points at port 1 of another host name, so a followed redirect would show up as a second
// request or a connection failure, not as the one request checked here.
INSTANTIATE_TEST_SUITE_P(Statuses, UploadStatusNetworkTest,
                         testing::Values(StatusCase{"500", 500},
                                         StatusCase{"301 https://localhost:1/elsewhere", 301}));

// 52428800 bytes (50 MiB) is the largest archive sent; one byte more is refused before any
// request, so no request reaches the backend.
TEST_F(UploadNetworkTest, ExactlyTheLimitIsSentAndOneByteMoreIsNot) {
  Archive(52428800);
  bool uploaded = false;
  auto requests = Upload(servers_->backend, {}, uploaded);
  EXPECT_TRUE(uploaded);
  ASSERT_EQ(requests.size(), 1u);
  ExpectWholePut(requests[0], 201);

  // The same backend is reused; Upload counts only requests after its own journal mark, so the
  // first PUT is not counted again.
  Archive(52428801);
  requests = Upload(servers_->backend, {}, uploaded);
  EXPECT_FALSE(uploaded);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(LoggedMessages().back(),
            "Zip file size is more than permissible upload limit, aborting file upload");
}

// A named proxy makes the client send a HEAD first; through the tunnel the request line may hold
// the absolute URL, so targets are compared by their end.
TEST_F(UploadNetworkTest, ThroughAProxyAHeadGoesFirst) {
  Archive(1000);
  ConnectionSettings settings;
  settings.proxyServer = "127.0.0.1";
  settings.proxyPort = std::to_string(servers_->proxyPort);
  settings.useProxy = true;
  servers_->backend.SetScript({"200", "201"});  // answered whatever form the target takes
  bool uploaded = false;
  const auto requests = Upload(servers_->backend, settings, uploaded);
  EXPECT_TRUE(uploaded);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "HEAD");
  ExpectTarget(requests[0], true);
  // The HEAD carries the build's server credentials too, not only the PUT.
  EXPECT_EQ(requests[0].credentials, "good");
  ExpectWholePut(requests[1], 201, true);
  EXPECT_THAT(
      LoggedMessages(),
      ElementsAre("Uploading file " + path_, "Proxy is enabled for communication",
                  "Trying proxy 127.0.0.1:" + settings.proxyPort, "Using proxy for communication",
                  "Uploading samples to Norvane back-end", "Upload status 100 %", Done()));
}

// The proxy at authProxyPort demands credentials and none are configured, so neither the HEAD nor
// the PUT reaches the backend.
TEST_F(UploadNetworkTest, ProxyDemandingCredentialsStopsTheUploadBeforeTheBackend) {
  Archive(1000);
  ConnectionSettings settings;
  settings.proxyServer = "127.0.0.1";
  settings.proxyPort = std::to_string(servers_->authProxyPort);
  settings.useProxy = true;
  bool uploaded = true;
  const auto requests = Upload(servers_->backend, settings, uploaded);
  EXPECT_FALSE(uploaded);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(EndsInFailure());
}

// missing.pac is not served, so the script lookup fails; the client then asks for auto-detection,
// which RedirectingHttp answers with 0x2f94, and connects directly.
TEST_F(UploadNetworkTest, ScriptThatCannotBeFetchedFallsBackToDetectionThenDirect) {
  Archive(1000);
  ConnectionSettings settings;
  settings.configScript = servers_->backend.FileUrl("missing.pac");
  settings.useProxy = true;
  bool uploaded = false;
  const auto requests = Upload(servers_->backend, settings, uploaded);
  EXPECT_TRUE(uploaded);
  ASSERT_EQ(requests.size(), 2u);  // the pre-flight goes first with a script configured
  EXPECT_EQ(requests[0].method, "HEAD");
  ExpectWholePut(requests[1], 201);
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_GE(messages.size(), 6u);
  EXPECT_EQ(messages[1], "Using proxy auto config script");
  EXPECT_EQ(messages[2], "Using pac file URL " + settings.configScript);
  // The script failure's error comes from the real client and may differ between targets, so only
  // the prefix is compared.
  EXPECT_EQ(messages[3].rfind("Unable to get proxy configuration using PAC file, 0x", 0), 0u);
  EXPECT_EQ(messages[4], "No auto proxy configuration info found, 0x2f94");
  EXPECT_EQ(messages[5], "Using direct connection for communication");
}

// The script names the test proxy first and DIRECT as the fallback; the proxy is used, so both
// requests arrive through the tunnel.
TEST_F(UploadNetworkTest, ScriptProxyCarriesTheUpload) {
  Archive(1000);
  const std::string proxy = "127.0.0.1:" + std::to_string(servers_->proxyPort);
  const ConnectionSettings settings =
      WithScript(servers_->backend, "proxy.pac",
                 "function FindProxyForURL(url, host) { return 'PROXY " + proxy + "; DIRECT'; }");
  servers_->backend.SetScript({"200", "201"});  // answered whatever form the target takes
  bool uploaded = false;
  const auto requests = Upload(servers_->backend, settings, uploaded);
  EXPECT_TRUE(uploaded);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "HEAD");
  ExpectTarget(requests[0], true);
  ExpectWholePut(requests[1], 201, true);
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Uploading file " + path_, "Using proxy auto config script",
                          "Using pac file URL " + settings.configScript, "Trying proxy " + proxy,
                          "Using proxy for communication", "Uploading samples to Norvane back-end",
                          "Upload status 100 %", Done()));
}

// A script answering DIRECT still leaves the HEAD first, because a script was configured.
TEST_F(UploadNetworkTest, ScriptAnsweringDirectConnectsDirectly) {
  Archive(1000);
  const ConnectionSettings settings = WithScript(
      servers_->backend, "direct.pac", "function FindProxyForURL(url, host) { return 'DIRECT'; }");
  bool uploaded = false;
  const auto requests = Upload(servers_->backend, settings, uploaded);
  EXPECT_TRUE(uploaded);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "HEAD");
  ExpectWholePut(requests[1], 201);
  const std::vector<std::string> messages = LoggedMessages();
  // Only the presence of the direct-connection message is checked, not its position in the log.
  EXPECT_NE(
      std::find(messages.begin(), messages.end(), "Using direct connection for communication"),
      messages.end());
}

// The script loops forever; the real client stops it and reports a failure, after which the upload
// goes the same way as with an unfetchable script.
TEST_F(UploadNetworkTest, ScriptThatNeverReturnsIsStoppedAndTheUploadGoesOn) {
  Archive(1000);
  const ConnectionSettings settings = WithScript(
      servers_->backend, "endless.pac", "function FindProxyForURL(url, host) { for (;;) {} }");
  bool uploaded = false;
  const auto requests = Upload(servers_->backend, settings, uploaded);
  EXPECT_TRUE(uploaded);
  EXPECT_EQ(requests.size(), 2u);
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_GE(messages.size(), 6u);
  EXPECT_EQ(messages[3].rfind("Unable to get proxy configuration using PAC file, 0x", 0), 0u);
  EXPECT_EQ(messages[4], "No auto proxy configuration info found, 0x2f94");
  EXPECT_EQ(messages[5], "Using direct connection for communication");
}

// Parameterized by a pointer to a TestServers member, so each case picks one of the backends whose
// certificate the client refuses.
class RefusedCertificateTest
    : public UploadNetworkTest,
      public testing::WithParamInterface<BackendFolder testing_support::TestServers::*> {};

TEST_P(RefusedCertificateTest, NothingReachesTheBackend) {
  Archive(1000);
  const BackendFolder& backend = (*servers_).*GetParam();
  bool uploaded = true;
  // Upload builds its RedirectingHttp with this backend's URL, so the certificate the client meets
  // is this backend's.
  const auto requests = Upload(backend, {}, uploaded);
  EXPECT_FALSE(uploaded);
  EXPECT_TRUE(requests.empty());
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_FALSE(messages.empty());
  // A certificate failure (12175), or the secure channel error wine reports for every one (12157).
  EXPECT_THAT(messages.back(), testing::AnyOf("Failed to upload file " + path_ + ", 0x2f8f",
                                              "Failed to upload file " + path_ + ", 0x2f7d"));
}

// The three backends other than the working one, each cleared of scripted answers in SetUp.
INSTANTIATE_TEST_SUITE_P(Certificates, RefusedCertificateTest,
                         testing::Values(&testing_support::TestServers::expired,
                                         &testing_support::TestServers::otherCa,
                                         &testing_support::TestServers::wrongHost));

}  // namespace

namespace {

// SplitEndpointUrl fills scheme, host, port, path and extra info; an https URL without a port gets
// 443, and a string that is not a URL gives false.
TEST(SplitEndpointUrlTest, SystemClientSplitsTheEndpointUrl) {
  platform::HttpUrlParts parts;
  ASSERT_TRUE(upload::SplitEndpointUrl("https://localhost:8443/norvane_pickwell", parts));
  EXPECT_EQ(parts.scheme, "https");
  EXPECT_EQ(parts.host, "localhost");
  EXPECT_EQ(parts.port, 8443);
  EXPECT_EQ(parts.path, "/norvane_pickwell");
  EXPECT_EQ(parts.extraInfo, "");
  ASSERT_TRUE(upload::SplitEndpointUrl("https://backend.test/norvane_pickwell", parts));
  EXPECT_EQ(parts.port, 443);
  EXPECT_FALSE(upload::SplitEndpointUrl("not a url", parts));
}

}  // namespace
