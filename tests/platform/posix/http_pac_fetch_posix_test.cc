// Proxy scripts fetched from the local collection backend, a server none of this code wrote:
// its plain-HTTP file server hands out the script, and its HTTPS endpoint shows that a script
// URL over https is fetched only from a server whose certificate and host name verify.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/http_testing.h"
#include "platform/posix/http_trust_posix.h"
#include "platform/posix/proxy_discovery_posix.h"
#include "support/backend_folder.h"
#include "support/posix/local_backend.h"

namespace {

using platform::HttpAutoProxyOptions;
using platform::Win32Error;
using testing_support::BackendRequest;
using testing_support::LocalBackend;
using testing_support::LocalBackendOptions;

constexpr const char* kEndpoint = "https://localhost/norvane_pickwell";

struct Discovery {
  bool result = false;
  std::string proxy;
  bool hasProxy = false;
  std::vector<std::string> skipped;
  Win32Error error = 0;
};

Discovery FromScriptAt(const std::string& url) {
  HttpAutoProxyOptions options;
  options.configUrl = url;
  Discovery discovery;
  discovery.result = platform::posix::FindProxyForUrl(
      kEndpoint, options, discovery.proxy, discovery.hasProxy, discovery.skipped, discovery.error);
  return discovery;
}

// The trust anchors of the HTTP client for one test, restored afterwards.
class ScopedTrust {
 public:
  explicit ScopedTrust(const std::string& caFile)
      : previous_(platform::posix::ExtraTrustAnchorsFile()) {
    platform::TrustCertificateAuthorityForTesting(caFile);
  }
  ~ScopedTrust() { platform::TrustCertificateAuthorityForTesting(previous_); }

 private:
  std::string previous_;
};

TEST(HttpPacFetchTest, ScriptFromTheBackendsFileServer) {
  LocalBackend backend;
  ASSERT_TRUE(backend.ok()) << backend.Log();
  backend.folder().ServeFile("proxy.pac",
                             "function FindProxyForURL(url, host) {\n"
                             "  return 'PROXY 127.0.0.1:8888; DIRECT; PROXY 127.0.0.1:8889'; }");
  const Discovery discovery = FromScriptAt(backend.folder().FileUrl("proxy.pac"));
  ASSERT_TRUE(discovery.result) << discovery.error;
  EXPECT_EQ(discovery.proxy, "127.0.0.1:8888;127.0.0.1:8889;");
  EXPECT_TRUE(discovery.hasProxy);
  EXPECT_TRUE(discovery.skipped.empty());

  const std::vector<BackendRequest> journal = backend.folder().Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].listener, "http");
  EXPECT_EQ(journal[0].method, "GET");
  EXPECT_EQ(journal[0].target, "/proxy.pac");
  EXPECT_EQ(journal[0].status, 200);

  // A file the server does not have is a script that cannot be downloaded.
  const Discovery missing = FromScriptAt(backend.folder().FileUrl("missing.pac"));
  EXPECT_FALSE(missing.result);
  EXPECT_EQ(missing.error, platform::kErrorWinHttpUnableToDownloadScript);
}

// The endpoint answers the GET with 200 and a text that is no script: fetched, then refused
// as a bad script (12166). Where TLS refuses the server the script is never fetched (12167).
TEST(HttpPacFetchTest, HttpsScriptsOnlyFromVerifiedServers) {
  const struct {
    const char* certificate;
    bool trustTestCa;
    Win32Error error;
  } cases[] = {
      {"server", true, platform::kErrorWinHttpBadAutoProxyScript},
      {"server", false, platform::kErrorWinHttpUnableToDownloadScript},
      {"other-server", true, platform::kErrorWinHttpUnableToDownloadScript},
      {"expired", true, platform::kErrorWinHttpUnableToDownloadScript},
      {"wrong-host", true, platform::kErrorWinHttpUnableToDownloadScript},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + (c.trustTestCa ? " trusted CA" : " system CAs"));
    LocalBackendOptions options;
    options.certificate = c.certificate;
    LocalBackend backend(options);
    ASSERT_TRUE(backend.ok()) << backend.Log();
    backend.folder().SetScript({"200"});
    ScopedTrust trust(c.trustTestCa ? backend.CaFile().string() : "");

    const Discovery discovery = FromScriptAt(backend.EndpointUrl());
    EXPECT_FALSE(discovery.result);
    EXPECT_EQ(discovery.error, c.error);
    const std::vector<BackendRequest> journal = backend.folder().Journal();
    if (c.error == platform::kErrorWinHttpBadAutoProxyScript) {
      ASSERT_EQ(journal.size(), 1u);
      EXPECT_EQ(journal[0].method, "GET");
      EXPECT_EQ(journal[0].status, 200);
    } else {
      EXPECT_TRUE(journal.empty());
    }
  }
}

}  // namespace
