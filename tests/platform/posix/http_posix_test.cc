// The libcurl client's own behaviour against real servers on 127.0.0.1: tinyproxy with and
// without BasicAuth (the ctest fixture's), the proxy environment variables, the exact TLS
// refusal code, and a TLS server of python3's ssl module that never answers or records the
// request head.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

TEST_F(HttpPosixTest, AProxysOtherRefusalOfTheTunnelIsTheStatus) {
  // The fixture's tinyproxy opens tunnels only to the backends' ports: port 1 is refused (403).
  auto request = OpenRequest(servers_->backend, "HEAD", HttpAccess::kNamedProxy,
                             ProxyEntry(servers_->proxyPort), 1);
  ASSERT_NE(request, nullptr);
  const Outcome outcome = Exchange(*request, "");
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  EXPECT_EQ(outcome.status, 403u);
  std::uint32_t supported = 0, first = 0, target = 0;
  EXPECT_FALSE(request->QueryAuthSchemes(supported, first, target));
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

// A TLS server for the cases the backend cannot show: it completes the handshake and then, in
// mode "silent", reads everything it is sent and never answers; in mode "record", writes each
// request's head (request line and headers) to FOLDER/head, the body bytes received so far to
// FOLDER/received, the body's length to FOLDER/body-size, and answers 201; mode "tls11" records
// the same way but speaks TLS 1.0 and 1.1 only. It writes its port to
// FOLDER/port and ends by itself after a minute. Arguments: CERT KEY FOLDER MODE.
constexpr char kTlsServer[] = R"(
import os, socket, ssl, sys, threading, time
cert, key, folder, mode = sys.argv[1:5]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
if mode == "tls11":
    context.set_ciphers("DEFAULT:@SECLEVEL=0")
    context.minimum_version = ssl.TLSVersion.TLSv1
    context.maximum_version = ssl.TLSVersion.TLSv1_1
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(4)
def publish(name, text):
    with open(os.path.join(folder, name + ".tmp"), "w") as f:
        f.write(text)
    os.rename(os.path.join(folder, name + ".tmp"), os.path.join(folder, name))
def serve(connection):
    try:
        tls = context.wrap_socket(connection, server_side=True)
        data = b""
        while mode == "silent" or b"\r\n\r\n" not in data:
            chunk = tls.recv(65536)
            if not chunk:
                return
            data += chunk
        head, body = data.split(b"\r\n\r\n", 1)
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        publish("received", str(len(body)))
        while len(body) < length:
            chunk = tls.recv(65536)
            if not chunk:
                break
            body += chunk
            publish("received", str(len(body)))
        publish("body-size", str(len(body)))
        publish("head", head.decode("latin-1"))
        tls.sendall(b"HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        tls.close()
    except OSError:
        pass
def accept():
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()
threading.Thread(target=accept, daemon=True).start()
publish("port", str(listener.getsockname()[1]))
time.sleep(60)
)";

class TlsServer {
 public:
  TlsServer(const TestServers& servers, const char* mode)
      : process_(
            {"/usr/bin/python3", "-c", kTlsServer, (servers.certsFolder / "server.pem").string(),
             (servers.certsFolder / "server.key").string(), dir_.path().string(), mode},
            dir_.path() / "server.log") {}

  // The port, once it listens (bounded wait); 0 when it did not start.
  int WaitForPort() {
    if (!testing_support::WaitForFile(dir_.path() / "port", process_, std::chrono::seconds(20))) {
      return 0;
    }
    return std::stoi(testing_support::ReadFileBytes(dir_.path() / "port"));
  }
  std::string Head() const { return testing_support::ReadFileBytes(dir_.path() / "head"); }
  // Waits (bounded) until the server has received at least `size` body bytes.
  bool WaitForBodyBytes(std::size_t size) const {
    for (int i = 0; i < 200; ++i) {
      const std::string text = testing_support::ReadFileBytes(dir_.path() / "received");
      if (!text.empty() && std::stoull(text) >= size) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string BodySize() const { return testing_support::ReadFileBytes(dir_.path() / "body-size"); }

 private:
  TempDir dir_;
  ChildProcess process_;
};

TEST_F(HttpPosixTest, ATlsServerThatTakesTheRequestAndNeverAnswersTimesOut) {
  TlsServer server(*servers_, "silent");
  const int port = server.WaitForPort();
  ASSERT_NE(port, 0);
  platform::SetHttpTimeoutsForTesting({5000, 1000});
  auto request = OpenRequest(servers_->backend, "PUT", HttpAccess::kDefaultProxy, "", port);
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(SetServerCredentials(*request));
  // The whole body goes out; only the answer never comes.
  const Outcome outcome = Exchange(*request, MixedBytes(kChunk + 1, 2));
  EXPECT_EQ(outcome.failedCall, "ReceiveResponse");
  EXPECT_EQ(outcome.error, platform::kErrorWinHttpTimeout);
}

TEST_F(HttpPosixTest, TheRequestHeadIsWhatWinHttpSends) {
  TlsServer server(*servers_, "record");
  const int port = server.WaitForPort();
  ASSERT_NE(port, 0);
  // Larger than the size at which libcurl would otherwise ask "Expect: 100-continue".
  const std::size_t size = 4 * kChunk + 3;
  auto request = OpenRequest(servers_->backend, "PUT", HttpAccess::kDefaultProxy, "", port);
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(request->SetCredentials(platform::kHttpAuthTargetServer,
                                      platform::kHttpAuthSchemeBasic, "norvane_user",
                                      "pickwell01"));
  const Outcome outcome = Exchange(*request, MixedBytes(size, 4));
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  EXPECT_EQ(outcome.status, 201u);

  const std::string head = server.Head();
  EXPECT_EQ(head.substr(0, head.find("\r\n")), std::string("PUT ") + kObjectName + " HTTP/1.1");
  EXPECT_NE(head.find("\r\nHost: localhost:" + std::to_string(port)), std::string::npos);
  EXPECT_NE(head.find("\r\nUser-Agent: Pickwell/2.0"), std::string::npos);
  // Basic credentials on the first request: base64 of "norvane_user:pickwell01".
  EXPECT_NE(head.find("\r\nAuthorization: Basic bm9ydmFuZV91c2VyOnBpY2t3ZWxsMDE="),
            std::string::npos);
  EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(size)), std::string::npos);
  for (const char* absent : {"Expect:", "Transfer-Encoding:", "Accept:"}) {
    EXPECT_EQ(head.find(absent), std::string::npos) << absent;
  }
  EXPECT_EQ(server.BodySize(), std::to_string(size));
}

TEST_F(HttpPosixTest, EachPieceIsSentBeforeWriteDataReturns) {
  TlsServer server(*servers_, "record");
  const int port = server.WaitForPort();
  ASSERT_NE(port, 0);
  const std::string body = MixedBytes(3 * kChunk, 9);
  auto request = OpenRequest(servers_->backend, "PUT", HttpAccess::kDefaultProxy, "", port);
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(request->Send(body.size()));
  for (std::size_t offset = 0; offset < body.size(); offset += kChunk) {
    std::size_t written = 0;
    ASSERT_TRUE(request->WriteData(body.data() + offset, kChunk, written));
    ASSERT_EQ(written, kChunk);
    // No client call runs while the test waits: what the server gets was sent by WriteData.
    EXPECT_TRUE(server.WaitForBodyBytes(offset + kChunk)) << offset;
  }
  ASSERT_TRUE(request->ReceiveResponse());
  std::uint32_t status = 0;
  ASSERT_TRUE(request->QueryStatusCode(status));
  EXPECT_EQ(status, 201u);
}

TEST_F(HttpPosixTest, AServerWithoutTls12IsRefused) {
  TlsServer server(*servers_, "tls11");
  const int port = server.WaitForPort();
  ASSERT_NE(port, 0);
  auto request = OpenRequest(servers_->backend, "PUT", HttpAccess::kDefaultProxy, "", port);
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(SetServerCredentials(*request));
  const Outcome outcome = Exchange(*request, "secret body");
  EXPECT_EQ(outcome.failedCall, "Send");
  EXPECT_EQ(outcome.error, platform::kErrorWinHttpSecureChannelError);
  EXPECT_EQ(server.Head(), "");  // no request line, no credentials
}

}  // namespace
