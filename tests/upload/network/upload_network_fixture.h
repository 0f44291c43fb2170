// The fixture of the upload's network tests: UploadSample through the system's HTTP client
// against the local collection backend on 127.0.0.1 (the test servers' fixture), with the
// build's own restored credentials.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "network_platform.h"
#include "redirecting_http.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"
#include "support/test_servers.h"
#include "upload/connection_settings.h"
#include "upload/sample_upload.h"

namespace upload_test {

using testing_support::BackendFolder;
using testing_support::BackendRequest;
using upload::ConnectionSettings;

inline const std::string kArchiveName = "vlift_3F2A9C01B7E4_120826_031558.zip";
inline const std::string kTarget = "/norvane_pickwell\\" + kArchiveName;

class UploadNetworkTest : public testing_support::LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    servers_ = testing_support::FixtureTestServers();
    SKIP_WITHOUT_TEST_SERVERS(servers_);
    std::string failure;
    ASSERT_TRUE(upload_test::TrustTestCertificateAuthority(servers_->caFile.string(), failure))
        << failure;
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

  // Uploads the archive to `backend` and returns the requests its collection endpoint received
  // meanwhile (not those of its file server, which serves proxy scripts).
  std::vector<BackendRequest> Upload(const BackendFolder& backend,
                                     const ConnectionSettings& settings, bool& uploaded) {
    const std::size_t mark = backend.Journal().size();
    upload_test::RedirectingHttp http(backend.EndpointUrl());
    uploaded = upload::UploadSample(http, settings, path_);
    std::vector<BackendRequest> requests;
    for (const BackendRequest& request : backend.JournalSince(mark)) {
      if (request.listener == "https") requests.push_back(request);
    }
    return requests;
  }

  // A PUT of the whole archive with the build's credentials, as the backend saw it. Through a
  // proxy tunnel wine puts the absolute URL on the request line: only its end is compared then.
  void ExpectWholePut(const BackendRequest& request, int status, bool throughProxy = false) {
    EXPECT_EQ(request.method, "PUT");
    ExpectTarget(request, throughProxy);
    EXPECT_EQ(request.size, bytes_.size());
    EXPECT_EQ(request.sha256, testing_support::Sha256HexForTest(bytes_));
    EXPECT_EQ(request.user, servers_->user);
    EXPECT_EQ(request.credentials, "good");
    EXPECT_EQ(request.userAgent, "Pickwell/2.0");
    EXPECT_EQ(request.status, status);
  }

  void ExpectTarget(const BackendRequest& request, bool throughProxy) const {
    const std::string wire = ObjectNameOnTheWire(kTarget);
    if (throughProxy) {
      EXPECT_THAT(request.target, testing::EndsWith(wire));
    } else {
      EXPECT_EQ(request.target, wire);
    }
  }

  std::string Done() const { return "Successfully uploaded file " + path_; }
  bool EndsInFailure() const {
    const std::vector<std::string> messages = LoggedMessages();
    return !messages.empty() &&
           messages.back().rfind("Failed to upload file " + path_ + ", 0x", 0) == 0;
  }

  std::optional<testing_support::TestServers> servers_;
  testing_support::TempDir dir_;
  std::string path_;
  std::string bytes_;
};

// A proxy auto-config script served by the backend's plain HTTP file server.
inline ConnectionSettings WithScript(const BackendFolder& backend, const std::string& name,
                                     const std::string& script) {
  backend.ServeFile(name, script);
  ConnectionSettings settings;
  settings.configScript = backend.FileUrl(name);
  settings.useProxy = true;
  return settings;
}

}  // namespace upload_test
