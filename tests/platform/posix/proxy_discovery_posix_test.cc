// Proxy discovery end to end on POSIX: scripts fetched from a real HTTP server on 127.0.0.1,
// evaluated in the sandbox, answers turned into proxy lists; the WinHTTP errors for a script
// that cannot be fetched, a bad script and auto-detection that finds nothing. Auto-detection
// reads a test resolver file and reaches every WPAD host at 127.0.0.1: nothing asks DNS.
#include "platform/posix/proxy_discovery_posix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/posix/pac_fetch.h"
#include "platform/posix/pac_http_server_posix.h"
#include "platform/posix/proxy_discovery_test_seam.h"
#include "platform/posix/wpad_candidates.h"
#include "support/temp_dir.h"

namespace {

using platform::HttpAutoProxyOptions;
using platform::Win32Error;
using platform::posix::FetchPacScript;
using platform::posix::FindProxyForUrl;
using platform::posix::ProxyDiscoveryTestSeam;
using platform::posix::SetProxyDiscoveryTestSeam;
using testing_support::PacHttpServer;
using testing_support::TempDir;

// The url handed to FindProxyForUrl in most tests; kTwoProxies answers proxies only for this exact
// url with host 'localhost', so a proxy list proves both were passed unchanged.
constexpr const char* kEndpoint = "https://localhost/norvane_pickwell";
constexpr const char* kTwoProxies =
    "function FindProxyForURL(url, host) {\n"
    "  if (url == 'https://localhost/norvane_pickwell' && host == 'localhost')\n"
    "    return 'PROXY 127.0.0.1:8888; SOCKS 127.0.0.1:1080; HTTP 127.0.0.1:8889';\n"
    "  return 'DIRECT'; }";
constexpr const char* kEndlessLoop = "function FindProxyForURL(url, host) { for (;;) {} }";

// Every output starts with a value the call must overwrite, so a success or failure check also
// proves each field was set.
struct Discovery {
  bool result = false;
  std::string proxy = "stale";
  bool hasProxy = true;
  std::vector<std::string> skipped = {"stale"};
  Win32Error error = 0;
};

// Runs discovery for kEndpoint with the given options and gathers all four outputs and the result.
Discovery Discover(const HttpAutoProxyOptions& options) {
  Discovery discovery;
  discovery.result = FindProxyForUrl(kEndpoint, options, discovery.proxy, discovery.hasProxy,
                                     discovery.skipped, discovery.error);
  return discovery;
}

Discovery FromScriptAt(const std::string& url) {
  HttpAutoProxyOptions options;
  options.configUrl = url;
  return Discover(options);
}

Discovery Detected() {
  HttpAutoProxyOptions options;
  options.autoDetect = true;
  return Discover(options);
}

// A failure must give this error and clear every output: empty proxy, no proxy flag, no skipped
// entries.
void ExpectFailure(const Discovery& discovery, Win32Error error) {
  EXPECT_FALSE(discovery.result);
  EXPECT_EQ(discovery.error, error);
  EXPECT_EQ(discovery.proxy, "");
  EXPECT_FALSE(discovery.hasProxy);
  EXPECT_TRUE(discovery.skipped.empty());
}

class ProxyDiscoveryTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temp directory and server; discovery is pointed at a resolv.conf that
  // does not exist until WriteResolverConf writes it.
  ProxyDiscoveryTest() { PointAutoDetectionAt(dir_.Child("resolv.conf"), server_.port()); }

  // Auto-detection reads `resolverConf` and reaches every WPAD host at 127.0.0.1:port.
  static void PointAutoDetectionAt(
      const std::string& resolverConf, std::uint16_t port,
      std::optional<std::chrono::milliseconds> searchTimeout = std::nullopt) {
    ProxyDiscoveryTestSeam seam;
    seam.resolverConfPath = resolverConf;
    // Every WPAD host is reached at the local server while its name still goes out as the Host
    // header, which the server uses to pick its answer.
    seam.wpadConnectTo = "127.0.0.1:" + std::to_string(port);
    seam.wpadSearchTimeout = searchTimeout;
    platform::posix::SandboxLimits limits;
    // One CPU second lets an endless script fail quickly.
    limits.cpuSeconds = 1;
    seam.sandboxLimits = limits;
    SetProxyDiscoveryTestSeam(seam);
  }
  // Resets the seam to defaults, so no later test sees this directory or port.
  ~ProxyDiscoveryTest() override { SetProxyDiscoveryTestSeam(ProxyDiscoveryTestSeam{}); }

  void WriteResolverConf(const std::string& text) {
    testing_support::WriteFileBytes(dir_.path() / "resolv.conf", text);
  }

  TempDir dir_;
  PacHttpServer server_;
};

TEST_F(ProxyDiscoveryTest, ScriptFromItsUrlGivesTheProxyList) {
  server_.Serve("", "/proxy.pac", {200, kTwoProxies, ""});
  const Discovery discovery = FromScriptAt(server_.Url("/proxy.pac"));
  ASSERT_TRUE(discovery.result) << discovery.error;
  EXPECT_EQ(discovery.error, platform::kErrorSuccess);
  EXPECT_EQ(discovery.proxy, "127.0.0.1:8888;127.0.0.1:8889;");
  EXPECT_TRUE(discovery.hasProxy);
  EXPECT_EQ(discovery.skipped, std::vector<std::string>{"SOCKS 127.0.0.1:1080"});
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"127.0.0.1 /proxy.pac"});
}

TEST_F(ProxyDiscoveryTest, DirectAnswerIsNoProxyList) {
  server_.Serve("", "/direct.pac",
                {200, "function FindProxyForURL(url, host) { return 'DIRECT'; }", ""});
  const Discovery discovery = FromScriptAt(server_.Url("/direct.pac"));
  ASSERT_TRUE(discovery.result);
  EXPECT_EQ(discovery.proxy, "");
  EXPECT_FALSE(discovery.hasProxy);
  EXPECT_TRUE(discovery.skipped.empty());
}

TEST_F(ProxyDiscoveryTest, ScriptThatCannotBeFetchedIsUnableToDownload) {
  // A port nothing listens on refuses the connection, which must count as a failed download.
  const std::string closed =
      "http://127.0.0.1:" + std::to_string(testing_support::UnusedLocalPort()) + "/proxy.pac";
  ExpectFailure(FromScriptAt(closed), platform::kErrorWinHttpUnableToDownloadScript);
  // Not found, a redirect (never followed), another scheme, no URL at all.
  server_.Serve("", "/moved.pac", {301, "", "Location: /proxy.pac\r\n"});
  server_.Serve("", "/proxy.pac", {200, kTwoProxies, ""});
  ExpectFailure(FromScriptAt(server_.Url("/missing.pac")),
                platform::kErrorWinHttpUnableToDownloadScript);
  ExpectFailure(FromScriptAt(server_.Url("/moved.pac")),
                platform::kErrorWinHttpUnableToDownloadScript);
  ExpectFailure(FromScriptAt("file:///etc/hostname"),
                platform::kErrorWinHttpUnableToDownloadScript);
  ExpectFailure(FromScriptAt(""), platform::kErrorWinHttpUnableToDownloadScript);
  // Only the two http fetches reach the server; the file URL and the empty one fail without any
  // request.
  EXPECT_EQ(server_.Requests(),
            (std::vector<std::string>{"127.0.0.1 /missing.pac", "127.0.0.1 /moved.pac"}));
}

// The server reads the request and never answers, so only the fetch's own deadline ends it.
TEST_F(ProxyDiscoveryTest, ServerThatNeverAnswersIsUnableToDownload) {
  PacHttpServer::Answer silent;
  silent.silent = true;
  server_.Serve("", "/silent.pac", silent);
  // Ends at the fetch's own deadline.
  ExpectFailure(FromScriptAt(server_.Url("/silent.pac")),
                platform::kErrorWinHttpUnableToDownloadScript);
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"127.0.0.1 /silent.pac"});
}

TEST_F(ProxyDiscoveryTest, ScriptsAreBoundedInSize) {
  // Each padding block is 1028 characters ("\n// " and 1024 'x'); the loop adds blocks while they
  // still fit, then spaces fill the script to exactly kPacMaxScriptSize.
  const std::string padding = "\n// " + std::string(1024, 'x');
  std::string fits = kTwoProxies;
  while (fits.size() + padding.size() <= platform::posix::kPacMaxScriptSize) fits += padding;
  fits.append(platform::posix::kPacMaxScriptSize - fits.size(), ' ');
  server_.Serve("", "/fits.pac", {200, fits, ""});
  // One byte over the limit.
  server_.Serve("", "/large.pac", {200, fits + " ", ""});

  std::string script;
  Win32Error error = 0;
  ASSERT_TRUE(FetchPacScript(server_.Url("/fits.pac"), "", script, error));
  EXPECT_EQ(script, fits);
  const Discovery discovery = FromScriptAt(server_.Url("/fits.pac"));
  EXPECT_TRUE(discovery.result);
  EXPECT_EQ(discovery.proxy, "127.0.0.1:8888;127.0.0.1:8889;");

  // Over the limit the fetch fails and leaves the script empty, not cut short.
  EXPECT_FALSE(FetchPacScript(server_.Url("/large.pac"), "", script, error));
  EXPECT_EQ(error, platform::kErrorWinHttpUnableToDownloadScript);
  EXPECT_EQ(script, "");
  ExpectFailure(FromScriptAt(server_.Url("/large.pac")),
                platform::kErrorWinHttpUnableToDownloadScript);
}

TEST_F(ProxyDiscoveryTest, BadOrEndlessScriptIsABadScript) {
  server_.Serve("", "/loop.pac", {200, kEndlessLoop, ""});
  server_.Serve("", "/broken.pac", {200, "function FindProxyForURL(", ""});
  // An endless script ends at the one-second CPU limit and a truncated one fails to parse; both
  // give the bad-script error.
  ExpectFailure(FromScriptAt(server_.Url("/loop.pac")), platform::kErrorWinHttpBadAutoProxyScript);
  ExpectFailure(FromScriptAt(server_.Url("/broken.pac")),
                platform::kErrorWinHttpBadAutoProxyScript);
}

TEST_F(ProxyDiscoveryTest, EndpointThatIsNoUrlFailsBeforeAnyFetch) {
  server_.Serve("", "/proxy.pac", {200, kTwoProxies, ""});
  HttpAutoProxyOptions options;
  options.configUrl = server_.Url("/proxy.pac");
  // An empty host, a port above 65535 and a scheme other than http or https.
  const struct {
    const char* url;
    Win32Error error;
  } cases[] = {{"https://", platform::kErrorWinHttpInvalidUrl},
               {"https://localhost:99999/x", platform::kErrorWinHttpInvalidUrl},
               {"ftp://localhost/x", platform::kErrorWinHttpUnrecognizedScheme}};
  for (const auto& c : cases) {
    Discovery discovery;
    discovery.result = FindProxyForUrl(c.url, options, discovery.proxy, discovery.hasProxy,
                                       discovery.skipped, discovery.error);
    SCOPED_TRACE(c.url);
    ExpectFailure(discovery, c.error);
  }
  // No fetch happened for any of them, so the endpoint is checked first.
  EXPECT_TRUE(server_.Requests().empty());
}

// The search domain is walked from its full name toward its parent, asking for /wpad.dat at each
// step, and the walk stops at the first script served.
TEST_F(ProxyDiscoveryTest, AutoDetectionWalksUpTheSearchDomain) {
  WriteResolverConf("# written by a test\nnameserver 127.0.0.1\nsearch branch.corp.example.test\n");
  server_.Serve("wpad.example.test", "/wpad.dat", {200, kTwoProxies, ""});
  const Discovery discovery = Detected();
  ASSERT_TRUE(discovery.result) << discovery.error;
  EXPECT_EQ(discovery.proxy, "127.0.0.1:8888;127.0.0.1:8889;");
  EXPECT_TRUE(discovery.hasProxy);
  EXPECT_EQ(discovery.skipped, std::vector<std::string>{"SOCKS 127.0.0.1:1080"});
  EXPECT_EQ(server_.Requests(), (std::vector<std::string>{
                                    "wpad.branch.corp.example.test /wpad.dat",
                                    "wpad.corp.example.test /wpad.dat",
                                    "wpad.example.test /wpad.dat",
                                }));
}

// The domain line is read too; every candidate gets a 404, the walk stops at "wpad.example.test"
// and asks no "wpad.test", and nothing found is an autodetection failure.
TEST_F(ProxyDiscoveryTest, AutoDetectionWithoutAScriptFindsNothing) {
  WriteResolverConf("domain corp.example.test\n");
  ExpectFailure(Detected(), platform::kErrorWinHttpAutodetectionFailed);
  EXPECT_EQ(server_.Requests(), (std::vector<std::string>{"wpad.corp.example.test /wpad.dat",
                                                          "wpad.example.test /wpad.dat"}));
}

// Without a search or domain line there is no candidate to ask.
TEST_F(ProxyDiscoveryTest, AutoDetectionWithoutASearchDomainAsksNoOne) {
  WriteResolverConf("nameserver 127.0.0.1\n");
  ExpectFailure(Detected(), platform::kErrorWinHttpAutodetectionFailed);
  // A missing resolver file is the same.
  PointAutoDetectionAt(dir_.Child("missing.conf"), server_.port());
  ExpectFailure(Detected(), platform::kErrorWinHttpAutodetectionFailed);
  EXPECT_TRUE(server_.Requests().empty());
}

// The first script served ends the walk even though it fails, so the working script at the next
// candidate is never fetched.
TEST_F(ProxyDiscoveryTest, DetectedScriptThatFailsIsABadScript) {
  WriteResolverConf("search corp.example.test\n");
  server_.Serve("wpad.corp.example.test", "/wpad.dat", {200, kEndlessLoop, ""});
  server_.Serve("wpad.example.test", "/wpad.dat", {200, kTwoProxies, ""});
  // The first script found is the one used, as it is.
  ExpectFailure(Detected(), platform::kErrorWinHttpBadAutoProxyScript);
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"wpad.corp.example.test /wpad.dat"});
}

TEST_F(ProxyDiscoveryTest, AutoDetectionStopsWhenItsTimeIsUp) {
  WriteResolverConf("search a.b.example.test\n");
  PacHttpServer::Answer silent;
  silent.silent = true;
  server_.Serve("", "/wpad.dat", silent);
  // A 1500 ms limit on the whole search while the first candidate is held silent.
  PointAutoDetectionAt(dir_.Child("resolv.conf"), server_.port(), std::chrono::milliseconds(1500));
  ExpectFailure(Detected(), platform::kErrorWinHttpAutodetectionFailed);
  // The first candidate's fetch used up the time; the other two were never asked.
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"wpad.a.b.example.test /wpad.dat"});
}

// Every candidate is unreachable, which counts as nothing found, not as a failed download.
TEST_F(ProxyDiscoveryTest, UnreachableWpadHostIsNothingFound) {
  WriteResolverConf("search corp.example.test\n");
  PointAutoDetectionAt(dir_.Child("resolv.conf"), testing_support::UnusedLocalPort());
  ExpectFailure(Detected(), platform::kErrorWinHttpAutodetectionFailed);
}

}  // namespace
