// UploadSample through the system's HTTP client against the local collection backend on
// 127.0.0.1 (the test servers' fixture), with the build's own restored credentials.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "redirecting_http.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"
#include "support/test_servers.h"
#include "upload/sample_upload.h"

namespace {

using testing::ElementsAre;
using testing_support::BackendFolder;
using testing_support::BackendRequest;
using upload::ConnectionSettings;

const std::string kArchiveName = "vlift_3F2A9C01B7E4_120826_031558.zip";
const std::string kTarget = "/norvane_pickwell\\" + kArchiveName;

class UploadNetworkTest : public testing_support::LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    servers_ = testing_support::FixtureTestServers();
    SKIP_WITHOUT_TEST_SERVERS(servers_);
    upload_test::TrustTestCertificateAuthority(servers_->caFile.string());
    for (const BackendFolder* backend :
         {&servers_->backend, &servers_->expired, &servers_->otherCa, &servers_->wrongHost}) {
      backend->SetScript({});
    }
  }

  void Archive(std::size_t size) {
    bytes_ = testing_support::MixedBytes(size, 7);
    testing_support::WriteFileBytes(dir_.path() / kArchiveName, bytes_);
    path_ = dir_.Child(kArchiveName);
  }

  // Uploads the archive to `backend` and returns the requests it received meanwhile.
  std::vector<BackendRequest> Upload(const BackendFolder& backend,
                                     const ConnectionSettings& settings, bool& uploaded) {
    const std::size_t mark = backend.Journal().size();
    upload_test::RedirectingHttp http(backend.EndpointUrl());
    uploaded = upload::UploadSample(http, settings, path_);
    return backend.JournalSince(mark);
  }

  // A PUT of the whole archive with the build's credentials, as the backend saw it.
  void ExpectWholePut(const BackendRequest& request, int status) {
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.target, kTarget);
    EXPECT_EQ(request.size, bytes_.size());
    EXPECT_EQ(request.sha256, testing_support::Sha256HexForTest(bytes_));
    EXPECT_EQ(request.user, servers_->user);
    EXPECT_EQ(request.credentials, "good");
    EXPECT_EQ(request.userAgent, "Pickwell/2.0");
    EXPECT_EQ(request.status, status);
  }

  std::string Done() const { return "Successfully uploaded file " + path_; }
  bool EndsInFailure() {
    const std::vector<std::string> messages = LoggedMessages();
    return !messages.empty() &&
           messages.back().rfind("Failed to upload file " + path_ + ", 0x", 0) == 0;
  }

  std::optional<testing_support::TestServers> servers_;
  testing_support::TempDir dir_;
  std::string path_;
  std::string bytes_;
};

TEST_F(UploadNetworkTest, DirectUploadIsStoredByteForByte) {
  Archive(300000);
  bool uploaded = false;
  const auto requests = Upload(servers_->backend, {}, uploaded);
  EXPECT_TRUE(uploaded);
  ASSERT_EQ(requests.size(), 1u);
  ExpectWholePut(requests[0], 201);
  EXPECT_EQ(servers_->backend.StoredBody(requests[0]), bytes_);
  EXPECT_THAT(LoggedMessages(), ElementsAre("Uploading file " + path_,
                                            "No auto proxy configuration info found, 0x2f94",
                                            "Using direct connection for communication",
                                            "Uploading samples to Norvane back-end",
                                            "Upload status 87 %", "Upload status 100 %", Done()));
}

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

INSTANTIATE_TEST_SUITE_P(Statuses, UploadStatusNetworkTest,
                         testing::Values(StatusCase{"500", 500},
                                         StatusCase{"301 https://localhost:1/elsewhere", 301}));

TEST_F(UploadNetworkTest, ExactlyTheLimitIsSentAndOneByteMoreIsNot) {
  Archive(52428800);
  bool uploaded = false;
  auto requests = Upload(servers_->backend, {}, uploaded);
  EXPECT_TRUE(uploaded);
  ASSERT_EQ(requests.size(), 1u);
  ExpectWholePut(requests[0], 201);

  Archive(52428801);
  requests = Upload(servers_->backend, {}, uploaded);
  EXPECT_FALSE(uploaded);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(LoggedMessages().back(),
            "Zip file size is more than permissible upload limit, aborting file upload");
}

TEST_F(UploadNetworkTest, ThroughAProxyAHeadGoesFirst) {
  Archive(1000);
  ConnectionSettings settings;
  settings.proxyServer = "127.0.0.1";
  settings.proxyPort = std::to_string(servers_->proxyPort);
  settings.useProxy = true;
  bool uploaded = false;
  const auto requests = Upload(servers_->backend, settings, uploaded);
  EXPECT_TRUE(uploaded);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[0].target, kTarget);
  ExpectWholePut(requests[1], 201);
  EXPECT_THAT(
      LoggedMessages(),
      ElementsAre("Uploading file " + path_, "Proxy is enabled for communication",
                  "Trying proxy 127.0.0.1:" + settings.proxyPort, "Using proxy for communication",
                  "Uploading samples to Norvane back-end", "Upload status 100 %", Done()));
}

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
  EXPECT_EQ(messages[3].rfind("Unable to get proxy configuration using PAC file, 0x", 0), 0u);
  EXPECT_EQ(messages[4], "No auto proxy configuration info found, 0x2f94");
  EXPECT_EQ(messages[5], "Using direct connection for communication");
}

class RefusedCertificateTest
    : public UploadNetworkTest,
      public testing::WithParamInterface<BackendFolder testing_support::TestServers::*> {};

TEST_P(RefusedCertificateTest, NothingReachesTheBackend) {
  Archive(1000);
  const BackendFolder& backend = (*servers_).*GetParam();
  bool uploaded = true;
  const auto requests = Upload(backend, {}, uploaded);
  EXPECT_FALSE(uploaded);
  EXPECT_TRUE(requests.empty());
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_FALSE(messages.empty());
  // A certificate failure (12175), or the secure channel error wine reports for every one (12157).
  EXPECT_THAT(messages.back(), testing::AnyOf("Failed to upload file " + path_ + ", 0x2f8f",
                                              "Failed to upload file " + path_ + ", 0x2f7d"));
}

INSTANTIATE_TEST_SUITE_P(Certificates, RefusedCertificateTest,
                         testing::Values(&testing_support::TestServers::expired,
                                         &testing_support::TestServers::otherCa,
                                         &testing_support::TestServers::wrongHost));

}  // namespace
