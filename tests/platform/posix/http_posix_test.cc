// The libcurl client's own behaviour against real servers on 127.0.0.1: tinyproxy with and
// without BasicAuth (the ctest fixture's), the proxy environment variables, the exact TLS
// refusal code, and a TLS server that never answers (python3's ssl module).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/http_testing.h"
#include "support/backend_folder.h"
#include "support/posix/child_process.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"
#include "support/test_servers.h"

namespace {

using platform::HttpAccess;
using platform::HttpRequest;
using platform::Win32Error;
using testing_support::BackendFolder;
using testing_support::BackendRequest;
using testing_support::ChildProcess;
using testing_support::FixtureTestServers;
using testing_support::MixedBytes;
using testing_support::TempDir;
using testing_support::TestServers;

constexpr char kObjectName[] = "/norvane_pickwell\\vlift_000000000000_010126_000000.zip";
constexpr std::size_t kChunk = 262144;

platform::Http& Http() { return platform::SystemHttp(); }

struct Outcome {
  std::uint32_t status = 0;
  Win32Error error = platform::kErrorSuccess;
  std::string failedCall;
};

Outcome Exchange(HttpRequest& request, const std::string& body) {
  if (!request.Send(body.size())) return {0, Http().LastError(), "Send"};
  for (std::size_t offset = 0; offset < body.size(); offset += kChunk) {
    const std::size_t piece = std::min(kChunk, body.size() - offset);
    std::size_t written = 0;
    if (!request.WriteData(body.data() + offset, piece, written)) {
      return {0, Http().LastError(), "WriteData"};
    }
  }
  if (!request.ReceiveResponse()) return {0, Http().LastError(), "ReceiveResponse"};
  Outcome outcome;
  if (!request.QueryStatusCode(outcome.status)) return {0, Http().LastError(), "QueryStatusCode"};
  return outcome;
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class HttpPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = FixtureTestServers();
    SKIP_WITHOUT_TEST_SERVERS(servers_);
    platform::TrustCertificateAuthorityForTesting(servers_->caFile.string());
    servers_->backend.SetScript({});
    mark_ = servers_->backend.Journal().size();
  }
  void TearDown() override {
    platform::SetHttpTimeoutsForTesting(platform::HttpTimeouts{});
    if (servers_) servers_->backend.SetScript({});
  }

  // A request to the backend behind `folder` through a session of the given kind.
  std::unique_ptr<HttpRequest> OpenRequest(const BackendFolder& folder, const std::string& verb,
                                           HttpAccess access = HttpAccess::kDefaultProxy,
                                           const std::string& proxy = "", int port = 0) {
    session_ = Http().OpenSession("Pickwell/2.0", access, proxy, false);
    if (!session_) return nullptr;
    connection_ = session_->Connect("localhost",
                                    static_cast<std::uint16_t>(port ? port : folder.HttpsPort()));
    if (!connection_) return nullptr;
    return connection_->OpenRequest(verb, kObjectName, true);
  }

  bool SetServerCredentials(HttpRequest& request) {
    return request.SetCredentials(platform::kHttpAuthTargetServer, platform::kHttpAuthSchemeBasic,
                                  servers_->user, servers_->password);
  }

  std::string ProxyEntry(int port) const { return "127.0.0.1:" + std::to_string(port) + ";"; }

  std::optional<TestServers> servers_;
  std::size_t mark_ = 0;
  std::unique_ptr<platform::HttpSession> session_;
  std::unique_ptr<platform::HttpConnection> connection_;
};

TEST_F(HttpPosixTest, EveryCertificateProblemIsASecureFailure) {
  for (const BackendFolder* folder :
       {&servers_->otherCa, &servers_->wrongHost, &servers_->expired}) {
    SCOPED_TRACE(folder->path().string());
    auto request = OpenRequest(*folder, "PUT");
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(SetServerCredentials(*request));
    const Outcome outcome = Exchange(*request, "body");
    EXPECT_EQ(outcome.failedCall, "Send");
    EXPECT_EQ(outcome.error, platform::kErrorWinHttpSecureFailure);
  }
}

TEST_F(HttpPosixTest, WithoutTheTestCaTheTrustedBackendIsRefusedToo) {
  platform::TrustCertificateAuthorityForTesting("");  // the system's anchors only
  auto request = OpenRequest(servers_->backend, "PUT");
  ASSERT_NE(request, nullptr);
  const Outcome outcome = Exchange(*request, "body");
  EXPECT_EQ(outcome.failedCall, "Send");
  EXPECT_EQ(outcome.error, platform::kErrorWinHttpSecureFailure);
  EXPECT_TRUE(servers_->backend.JournalSince(mark_).empty());
}

TEST_F(HttpPosixTest, AChallengeWithNoKnownSchemeReportsNone) {
  servers_->backend.SetScript({"401 Bearer"});
  auto request = OpenRequest(servers_->backend, "PUT");
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(SetServerCredentials(*request));
  const Outcome outcome = Exchange(*request, "body");
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  ASSERT_EQ(outcome.status, 401u);
  std::uint32_t supported = 99, first = 99, target = 99;
  ASSERT_TRUE(request->QueryAuthSchemes(supported, first, target));
  EXPECT_EQ(supported, 0u);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(target, platform::kHttpAuthTargetServer);
}

TEST_F(HttpPosixTest, AnAnswerWithoutAChallengeHasNoSchemes) {
  auto request = OpenRequest(servers_->backend, "HEAD");
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(SetServerCredentials(*request));
  ASSERT_EQ(Exchange(*request, "").status, 200u);
  std::uint32_t supported = 0, first = 0, target = 0;
  EXPECT_FALSE(request->QueryAuthSchemes(supported, first, target));
  EXPECT_EQ(Http().LastError(), platform::kErrorWinHttpHeaderNotFound);
}

TEST_F(HttpPosixTest, OnlyTlsRequestsAreOpened) {
  session_ = Http().OpenSession("Pickwell/2.0", HttpAccess::kDefaultProxy, "", false);
  ASSERT_NE(session_, nullptr);
  connection_ =
      session_->Connect("localhost", static_cast<std::uint16_t>(servers_->backend.HttpPort()));
  ASSERT_NE(connection_, nullptr);
  EXPECT_EQ(connection_->OpenRequest("PUT", kObjectName, false), nullptr);
  EXPECT_EQ(Http().LastError(), platform::kErrorWinHttpUnrecognizedScheme);
}

TEST_F(HttpPosixTest, RequestsThatWouldBreakTheRequestLineAreRefused) {
  session_ = Http().OpenSession("Pickwell/2.0", HttpAccess::kDefaultProxy, "", false);
  ASSERT_NE(session_, nullptr);
  connection_ = session_->Connect("localhost", 443);
  ASSERT_NE(connection_, nullptr);
  for (const char* object : {"/a b", "/a\r\nX-Injected: 1", "/a\tb"}) {
    EXPECT_EQ(connection_->OpenRequest("PUT", object, true), nullptr);
    EXPECT_EQ(Http().LastError(), platform::kErrorInvalidParameter);
  }
  EXPECT_EQ(connection_->OpenRequest("PUT /x HTTP/1.1\r\n", "/x", true), nullptr);
  EXPECT_EQ(session_->Connect("local host", 443), nullptr);
  EXPECT_EQ(session_->Connect("", 443), nullptr);
}

TEST_F(HttpPosixTest, PassportCredentialsCannotBeGiven) {
  auto request = OpenRequest(servers_->backend, "PUT");
  ASSERT_NE(request, nullptr);
  EXPECT_FALSE(request->SetCredentials(platform::kHttpAuthTargetServer,
                                       platform::kHttpAuthSchemePassport, "u", "p"));
  EXPECT_EQ(Http().LastError(), platform::kErrorNotSupported);
  EXPECT_FALSE(request->SetCredentials(7, platform::kHttpAuthSchemeBasic, "u", "p"));
  EXPECT_EQ(Http().LastError(), platform::kErrorInvalidParameter);
}

TEST_F(HttpPosixTest, AnExplicitProxyCarriesTheUploadThroughItsTunnel) {
  const std::string body = MixedBytes(kChunk + 100, 11);
  auto request = OpenRequest(servers_->backend, "PUT", HttpAccess::kNamedProxy,
                             ProxyEntry(servers_->proxyPort));
  ASSERT_NE(request, nullptr) << Http().LastError();
  ASSERT_TRUE(SetServerCredentials(*request));
  const Outcome outcome = Exchange(*request, body);
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  EXPECT_EQ(outcome.status, 201u);
  const auto requests = servers_->backend.JournalSince(mark_);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(servers_->backend.StoredBody(requests[0]), body);
}

TEST_F(HttpPosixTest, ANamedProxyIsUsedEvenWhenNoProxyNamesTheHost) {
  // Nothing listens at port 1: a request that went around the proxy would reach the backend.
  ScopedVariable noProxy("no_proxy", "*");
  auto request = OpenRequest(servers_->backend, "HEAD", HttpAccess::kNamedProxy, ProxyEntry(1));
  ASSERT_NE(request, nullptr);
  const Outcome outcome = Exchange(*request, "");
  EXPECT_EQ(outcome.failedCall, "Send");
  EXPECT_EQ(outcome.error, platform::kErrorWinHttpCannotConnect);
  EXPECT_TRUE(servers_->backend.JournalSince(mark_).empty());
}

TEST_F(HttpPosixTest, TheDefaultAccessFollowsTheProxyVariables) {
  {
    ScopedVariable httpsProxy("https_proxy", "http://127.0.0.1:1");
    ScopedVariable noProxy("no_proxy", "");
    auto request = OpenRequest(servers_->backend, "HEAD");
    ASSERT_NE(request, nullptr);
    const Outcome outcome = Exchange(*request, "");
    EXPECT_EQ(outcome.error, platform::kErrorWinHttpCannotConnect);
  }
  {
    const std::string proxy = "http://127.0.0.1:" + std::to_string(servers_->proxyPort);
    ScopedVariable httpsProxy("https_proxy", proxy.c_str());
    auto request = OpenRequest(servers_->backend, "HEAD");
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(SetServerCredentials(*request));
    EXPECT_EQ(Exchange(*request, "").status, 200u);
  }
  {
    ScopedVariable httpsProxy("https_proxy", "http://127.0.0.1:1");
    ScopedVariable noProxy("no_proxy", "localhost");
    auto request = OpenRequest(servers_->backend, "HEAD");
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(SetServerCredentials(*request));
    EXPECT_EQ(Exchange(*request, "").status, 200u);
  }
}

TEST_F(HttpPosixTest, AProxyThatWantsCredentialsForItsTunnelAnswers407) {
  auto request = OpenRequest(servers_->backend, "HEAD", HttpAccess::kNamedProxy,
                             ProxyEntry(servers_->authProxyPort));
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(SetServerCredentials(*request));
  Outcome outcome = Exchange(*request, "");
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  ASSERT_EQ(outcome.status, 407u);
  std::uint32_t supported = 0, first = 0, target = 99;
  ASSERT_TRUE(request->QueryAuthSchemes(supported, first, target));
  EXPECT_EQ(supported, platform::kHttpAuthSchemeBasic);
  EXPECT_EQ(first, platform::kHttpAuthSchemeBasic);
  EXPECT_EQ(target, platform::kHttpAuthTargetProxy);
  EXPECT_TRUE(servers_->backend.JournalSince(mark_).empty());

  // Wrong credentials: the proxy still refuses (tinyproxy says 401, which is its 407).
  ASSERT_TRUE(request->SetCredentials(platform::kHttpAuthTargetProxy,
                                      platform::kHttpAuthSchemeBasic, servers_->authProxyUser,
                                      "wrong"));
  outcome = Exchange(*request, "");
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  EXPECT_EQ(outcome.status, 407u);
  ASSERT_TRUE(request->QueryAuthSchemes(supported, first, target));
  EXPECT_EQ(target, platform::kHttpAuthTargetProxy);
  EXPECT_TRUE(servers_->backend.JournalSince(mark_).empty());

  ASSERT_TRUE(request->SetCredentials(platform::kHttpAuthTargetProxy,
                                      platform::kHttpAuthSchemeBasic, servers_->authProxyUser,
                                      servers_->authProxyPassword));
  outcome = Exchange(*request, "");
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  EXPECT_EQ(outcome.status, 200u);
  const auto requests = servers_->backend.JournalSince(mark_);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[0].credentials, "good");
}

TEST_F(HttpPosixTest, AnUploadThroughAnAuthenticatingProxyArrivesWhole) {
  const std::string body = MixedBytes(2 * kChunk + 5, 5);
  auto request = OpenRequest(servers_->backend, "PUT", HttpAccess::kNamedProxy,
                             ProxyEntry(servers_->authProxyPort));
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(SetServerCredentials(*request));
  ASSERT_TRUE(request->SetCredentials(platform::kHttpAuthTargetProxy,
                                      platform::kHttpAuthSchemeBasic, servers_->authProxyUser,
                                      servers_->authProxyPassword));
  const Outcome outcome = Exchange(*request, body);
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  EXPECT_EQ(outcome.status, 201u);
  const auto requests = servers_->backend.JournalSince(mark_);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(servers_->backend.StoredBody(requests[0]), body);
}

// A TLS server that completes the handshake, reads everything it is sent and never answers;
// it writes its port to argv[3] and ends by itself after a minute.
constexpr char kSilentTlsServer[] = R"(
import os, socket, ssl, sys, threading, time
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(4)
with open(sys.argv[3] + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(sys.argv[3] + ".tmp", sys.argv[3])
def drain(connection):
    try:
        tls = context.wrap_socket(connection, server_side=True)
        while tls.recv(65536):
            pass
    except OSError:
        pass
def accept():
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=drain, args=(connection,), daemon=True).start()
threading.Thread(target=accept, daemon=True).start()
time.sleep(60)
)";

TEST_F(HttpPosixTest, ATlsServerThatTakesTheRequestAndNeverAnswersTimesOut) {
  TempDir dir;
  const std::filesystem::path portFile = dir.path() / "port";
  ChildProcess server(
      {"/usr/bin/python3", "-c", kSilentTlsServer, (servers_->certsFolder / "server.pem").string(),
       (servers_->certsFolder / "server.key").string(), portFile.string()},
      dir.path() / "server.log");
  ASSERT_TRUE(testing_support::WaitForFile(portFile, server, std::chrono::seconds(20)));
  const int port = std::stoi(testing_support::ReadFileBytes(portFile));

  platform::SetHttpTimeoutsForTesting({5000, 1000});
  auto request = OpenRequest(servers_->backend, "PUT", HttpAccess::kDefaultProxy, "", port);
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(SetServerCredentials(*request));
  // The whole body goes out; only the answer never comes.
  const Outcome outcome = Exchange(*request, MixedBytes(kChunk + 1, 2));
  EXPECT_EQ(outcome.failedCall, "ReceiveResponse");
  EXPECT_EQ(outcome.error, platform::kErrorWinHttpTimeout);
}

}  // namespace
