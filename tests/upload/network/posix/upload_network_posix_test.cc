// What only the POSIX proxy discovery reports: the script's entries it cannot use.
#include "upload_network_fixture.h"

namespace {

using testing::ElementsAre;
using upload_test::UploadNetworkTest;
using upload_test::WithScript;

TEST_F(UploadNetworkTest, UnusableScriptEntryIsNamedAndTheNextOneCarriesTheUpload) {
  Archive(1000);
  const std::string proxy = "127.0.0.1:" + std::to_string(servers_->proxyPort);
  // The script's first entry is a SOCKS proxy on port 1, which the client skips and names in the
  // log; the second, the test servers' HTTP proxy, carries the upload.
  const upload::ConnectionSettings settings = WithScript(
      servers_->backend, "socks-first.pac",
      "function FindProxyForURL(url, host) { return 'SOCKS 127.0.0.1:1; PROXY " + proxy + "'; }");
  bool uploaded = false;
  const auto requests = Upload(servers_->backend, settings, uploaded);
  EXPECT_TRUE(uploaded);
  // Through a proxy, a HEAD to the same object goes before the PUT, so the collection endpoint
  // sees two requests.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "HEAD");
  ExpectWholePut(requests[1], 201);
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Uploading file " + path_, "Using proxy auto config script",
                          "Using pac file URL " + settings.configScript,
                          "Skipping proxy entry SOCKS 127.0.0.1:1, which cannot be used",
                          "Trying proxy " + proxy, "Using proxy for communication",
                          "Uploading samples to Norvane back-end", "Upload status 100 %", Done()));
}

}  // namespace
