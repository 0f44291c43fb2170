// The HTTP client of the target being tested against the real local backend on 127.0.0.1 (the
// servers of the ctest fixture, support/test_servers.h): what arrives, what comes back, and
// what is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/http_testing.h"
#include "support/backend_folder.h"
#include "support/test_bytes.h"
#include "support/test_servers.h"

namespace {

using platform::HttpAccess;
using platform::HttpRequest;
using platform::HttpUrlParts;
using platform::Win32Error;
using testing_support::BackendFolder;
using testing_support::BackendRequest;
using testing_support::FixtureTestServers;
using testing_support::MixedBytes;
using testing_support::Sha256HexForTest;
using testing_support::TestServers;

// The backend records the user agent of each request, and the PUT test compares it with this
// value.
constexpr char kUserAgent[] = "Pickwell/2.0";
// The object name holds a backslash between slashes, and every target check goes through
// DecodedTarget so both escaped and unescaped forms compare equal to it.
constexpr char kObjectName[] = "/norvane_pickwell\\vlift_3F2A9C01B7E4_120826_031558.zip";
// This is the piece size Exchange writes in; several tests choose body sizes just around it.
constexpr std::size_t kChunk = 262144;

// All requests go through the client returned by SystemHttp, and failures are read from its
// LastError.
platform::Http& Http() { return platform::SystemHttp(); }

std::string PathText(const std::filesystem::path& path) {
  // Going through u8string hands the CA file path over as UTF-8 bytes whatever the narrow code
  // page is.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The request target as the server's path: WinHTTP escapes the characters RFC 3986 calls unsafe
// in the object name (the backslash goes out as %5C), libcurl sends them as given.
std::string DecodedTarget(const std::string& target) {
  // Example: "/a%5Cb" reaches '%' at index 2 with the hex digits "5C" after it; stoi with base 16
  // gives 92, the backslash, and i skips the two digits, so the result is "/a\b". A '%' not
  // followed by two hex digits is copied as it stands.
  std::string decoded;
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() &&
        std::isxdigit(static_cast<unsigned char>(target[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(target[i + 2]))) {
      decoded += static_cast<char>(std::stoi(target.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += target[i];
    }
  }
  return decoded;
}

// How one request ended: the status, or the error of the call that failed.
struct Outcome {
  // When failedCall is empty all four calls succeeded and status holds the code; otherwise status
  // stays 0 and error is LastError read right after the call that failed.
  std::uint32_t status = 0;
  Win32Error error = platform::kErrorSuccess;
  std::string failedCall;
};

// Sends `body` the way the upload does: the total length first, then 262144-byte pieces.
Outcome Exchange(HttpRequest& request, const std::string& body) {
  // Send receives the total length before any data is written; for an empty body the loop runs
  // zero times, so HEAD sends only the length 0.
  if (!request.Send(body.size())) return {0, Http().LastError(), "Send"};
  for (std::size_t offset = 0; offset < body.size(); offset += kChunk) {
    // Example: 2 * 262144 + 1000 bytes go out as 262144, 262144 and 1000.
    const std::size_t piece = std::min(kChunk, body.size() - offset);
    std::size_t written = 0;
    if (!request.WriteData(body.data() + offset, piece, written)) {
      return {0, Http().LastError(), "WriteData"};
    }
    // A short write is recorded as a failure, but the exchange goes on to read the answer.
    EXPECT_EQ(written, piece);
  }
  if (!request.ReceiveResponse()) return {0, Http().LastError(), "ReceiveResponse"};
  Outcome outcome;
  // The status is queried only after ReceiveResponse; a query made before any answer is refused.
  if (!request.QueryStatusCode(outcome.status)) return {0, Http().LastError(), "QueryStatusCode"};
  return outcome;
}

class HttpContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // servers_ is filled before the skip check reads it; the test CA is trusted before any request
    // so the backend certificate verifies; the script is cleared, and the journal length at this
    // point becomes mark_.
    servers_ = FixtureTestServers();
    SKIP_WITHOUT_TEST_SERVERS(servers_);
    platform::TrustCertificateAuthorityForTesting(PathText(servers_->caFile));
    backend().SetScript({});
    mark_ = backend().Journal().size();
  }

  void TearDown() override {
    // Default timeouts are put back so shortened ones do not carry into the next test; the script
    // is reset only when servers_ is set, since backend() dereferences it.
    platform::SetHttpTimeoutsForTesting(platform::HttpTimeouts{});
    if (servers_) backend().SetScript({});
  }

  const BackendFolder& backend() const { return servers_->backend; }

  // A request on a direct session to the backend behind `folder`, over TLS.
  std::unique_ptr<HttpRequest> OpenRequest(const BackendFolder& folder, const std::string& verb,
                                           int port = 0) {
    // Session and connection are kept in members so they outlive the returned request; each call
    // replaces the previous pair. A port of 0 means the folder's own HTTPS port.
    session_ = Http().OpenSession(kUserAgent, HttpAccess::kDefaultProxy, "", false);
    if (!session_) return nullptr;
    connection_ = session_->Connect("localhost",
                                    static_cast<std::uint16_t>(port ? port : folder.HttpsPort()));
    if (!connection_) return nullptr;
    return connection_->OpenRequest(verb, kObjectName, true);
  }

  bool SetServerCredentials(HttpRequest& request) {
    // Basic credentials are set before the first send, which is why the backend sees them on the
    // very first request.
    return request.SetCredentials(platform::kHttpAuthTargetServer, platform::kHttpAuthSchemeBasic,
                                  servers_->user, servers_->password);
  }

  // Only requests journaled after SetUp's mark count, so earlier tests sharing the backend do not
  // leak into the checks.
  std::vector<BackendRequest> NewRequests() const { return backend().JournalSince(mark_); }

  std::optional<TestServers> servers_;
  std::size_t mark_ = 0;
  std::unique_ptr<platform::HttpSession> session_;
  std::unique_ptr<platform::HttpConnection> connection_;
};

TEST_F(HttpContractTest, PutDeliversTheBodyByteForByteWithPresetBasicCredentials) {
  // Two whole pieces and a short last one.
  const std::string body = MixedBytes(2 * kChunk + 1000, 7);
  auto request = OpenRequest(backend(), "PUT");
  ASSERT_NE(request, nullptr) << Http().LastError();
  ASSERT_TRUE(SetServerCredentials(*request));

  const Outcome outcome = Exchange(*request, body);
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  EXPECT_EQ(outcome.status, 201u);

  const auto requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);  // the credentials went with the first request
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(DecodedTarget(requests[0].target), kObjectName);  // the backslash kept
  EXPECT_EQ(requests[0].credentials, "good");
  EXPECT_EQ(requests[0].user, servers_->user);
  EXPECT_EQ(requests[0].userAgent, kUserAgent);
  EXPECT_EQ(requests[0].size, body.size());
  EXPECT_EQ(requests[0].sha256, Sha256HexForTest(body));
  EXPECT_EQ(backend().StoredBody(requests[0]), body);
}

TEST_F(HttpContractTest, BodiesOfOnePieceAndOfOneByteMoreArriveWhole) {
  // The sizes are one byte, exactly one piece and one byte over a piece; each round takes its own
  // mark because mark_ from SetUp would also count the earlier rounds.
  for (const std::size_t size : {std::size_t{1}, kChunk, kChunk + 1}) {
    SCOPED_TRACE(size);
    const std::string body = MixedBytes(size, static_cast<unsigned>(size));
    const std::size_t mark = backend().Journal().size();
    auto request = OpenRequest(backend(), "PUT");
    ASSERT_NE(request, nullptr) << Http().LastError();
    ASSERT_TRUE(SetServerCredentials(*request));
    const Outcome outcome = Exchange(*request, body);
    ASSERT_EQ(outcome.failedCall, "") << outcome.error;
    EXPECT_EQ(outcome.status, 201u);
    const auto requests = backend().JournalSince(mark);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(backend().StoredBody(requests[0]), body);
  }
}

TEST_F(HttpContractTest, HeadIsAnsweredWithoutABody) {
  auto request = OpenRequest(backend(), "HEAD");
  ASSERT_NE(request, nullptr) << Http().LastError();
  ASSERT_TRUE(SetServerCredentials(*request));
  // With an empty body Exchange writes nothing, and the server must record size 0.
  const Outcome outcome = Exchange(*request, "");
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  EXPECT_EQ(outcome.status, 200u);
  const auto requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(DecodedTarget(requests[0].target), kObjectName);
  EXPECT_EQ(requests[0].size, 0u);
}

TEST_F(HttpContractTest, WrongCredentialsGet401WithTheOfferedScheme) {
  auto request = OpenRequest(backend(), "PUT");
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(request->SetCredentials(platform::kHttpAuthTargetServer,
                                      platform::kHttpAuthSchemeBasic, servers_->user, "wrong"));
  // The backend records "bad" for the wrong password, returns 401, and stores no body.
  const Outcome outcome = Exchange(*request, "abc");
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  EXPECT_EQ(outcome.status, 401u);
  // target starts at 99 so the test proves QueryAuthSchemes writes it.
  std::uint32_t supported = 0, first = 0, target = 99;
  ASSERT_TRUE(request->QueryAuthSchemes(supported, first, target));
  EXPECT_EQ(supported, platform::kHttpAuthSchemeBasic);
  EXPECT_EQ(first, platform::kHttpAuthSchemeBasic);
  EXPECT_EQ(target, platform::kHttpAuthTargetServer);
  const auto requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].credentials, "bad");
  EXPECT_EQ(backend().StoredBody(requests[0]), "");  // nothing stored for a refused request
}

TEST_F(HttpContractTest, A401IsAnsweredBySendingTheWholeBodyAgainOnTheSameRequest) {
  // The first request is answered 401 Basic whatever it carries, and the second one is handled
  // normally.
  backend().SetScript({"401 Basic", "default"});
  const std::string body = MixedBytes(kChunk + 12345, 3);
  auto request = OpenRequest(backend(), "PUT");
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(SetServerCredentials(*request));

  Outcome outcome = Exchange(*request, body);
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  ASSERT_EQ(outcome.status, 401u);
  std::uint32_t supported = 0, first = 0, target = 99;
  ASSERT_TRUE(request->QueryAuthSchemes(supported, first, target));
  EXPECT_EQ(supported, platform::kHttpAuthSchemeBasic);
  EXPECT_EQ(target, platform::kHttpAuthTargetServer);
  ASSERT_TRUE(request->SetCredentials(target, platform::kHttpAuthSchemeBasic, servers_->user,
                                      servers_->password));

  // The same request object is sent again through a full Exchange, Send included, and the journal
  // must show two complete PUTs with the same hash.
  outcome = Exchange(*request, body);
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  EXPECT_EQ(outcome.status, 201u);

  const auto requests = NewRequests();
  ASSERT_EQ(requests.size(), 2u);
  for (const BackendRequest& sent : requests) {
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.size, body.size());
    EXPECT_EQ(sent.sha256, Sha256HexForTest(body));
  }
  EXPECT_EQ(requests[0].status, 401);
  EXPECT_EQ(requests[1].status, 201);
  EXPECT_EQ(backend().StoredBody(requests[1]), body);
}

TEST_F(HttpContractTest, OfferedSchemesAreReportedWithTheFirstInTheServersOrder) {
  struct Case {
    const char* script;
    std::uint32_t supported;
    std::uint32_t first;
  };
  // supported is the OR of every offered scheme bit, while first is the scheme listed first in the
  // script, not the strongest bit.
  const Case cases[] = {
      {"401 Basic", platform::kHttpAuthSchemeBasic, platform::kHttpAuthSchemeBasic},
      {"401 NTLM", platform::kHttpAuthSchemeNtlm, platform::kHttpAuthSchemeNtlm},
      {"401 Digest Basic", platform::kHttpAuthSchemeDigest | platform::kHttpAuthSchemeBasic,
       platform::kHttpAuthSchemeDigest},
      {"401 Negotiate NTLM Basic",
       platform::kHttpAuthSchemeNegotiate | platform::kHttpAuthSchemeNtlm |
           platform::kHttpAuthSchemeBasic,
       platform::kHttpAuthSchemeNegotiate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    backend().SetScript({c.script});
    auto request = OpenRequest(backend(), "PUT");
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(SetServerCredentials(*request));
    const Outcome outcome = Exchange(*request, "body");
    ASSERT_EQ(outcome.failedCall, "") << outcome.error;
    ASSERT_EQ(outcome.status, 401u);
    std::uint32_t supported = 0, first = 0, target = 99;
    ASSERT_TRUE(request->QueryAuthSchemes(supported, first, target));
    EXPECT_EQ(supported, c.supported);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(target, platform::kHttpAuthTargetServer);
  }
}

TEST_F(HttpContractTest, StatusCodesComeBackAsTheServerGaveThem) {
  // Error statuses come back as ordinary answers: Exchange counts any status it can read as
  // success of its calls, so only the code is compared.
  for (const std::uint32_t status : {200u, 201u, 204u, 403u, 404u, 500u, 503u}) {
    SCOPED_TRACE(status);
    backend().SetScript({std::to_string(status)});
    auto request = OpenRequest(backend(), "PUT");
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(SetServerCredentials(*request));
    const Outcome outcome = Exchange(*request, "some body");
    ASSERT_EQ(outcome.failedCall, "") << outcome.error;
    EXPECT_EQ(outcome.status, status);
  }
}

TEST_F(HttpContractTest, ARedirectIsNotFollowed) {
  // The Location points at the same backend, so if the redirect had been followed the journal
  // would hold a second request.
  const std::string elsewhere =
      "https://localhost:" + std::to_string(backend().HttpsPort()) + "/norvane_pickwell/moved";
  backend().SetScript({"301 " + elsewhere});
  auto request = OpenRequest(backend(), "PUT");
  ASSERT_NE(request, nullptr);
  ASSERT_TRUE(SetServerCredentials(*request));
  const Outcome outcome = Exchange(*request, "body");
  ASSERT_EQ(outcome.failedCall, "") << outcome.error;
  EXPECT_EQ(outcome.status, 301u);
  const auto requests = NewRequests();
  ASSERT_EQ(requests.size(), 1u);  // nothing went to the new location
  EXPECT_EQ(DecodedTarget(requests[0].target), kObjectName);
}

TEST_F(HttpContractTest, CertificatesThatDoNotProveTheHostAreRefusedBeforeAnythingIsSent) {
  const struct {
    const char* name;
    const BackendFolder* folder;
  } cases[] = {
      {"from a CA nobody trusts", &servers_->otherCa},
      {"for another host", &servers_->wrongHost},
      {"expired", &servers_->expired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each bad-certificate server keeps its own journal, so the mark is taken from that folder and
    // not from mark_.
    const std::size_t mark = c.folder->Journal().size();
    auto request = OpenRequest(*c.folder, "PUT");
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(SetServerCredentials(*request));
    const Outcome outcome = Exchange(*request, "secret body");
    // The failure has to surface at Send, and the empty journal shows neither body nor credentials
    // reached the server.
    EXPECT_EQ(outcome.failedCall, "Send");
    // WinHTTP says 12175; wine's WinHTTP says 12157 for every certificate problem.
    EXPECT_THAT(outcome.error, ::testing::AnyOf(platform::kErrorWinHttpSecureFailure,
                                                platform::kErrorWinHttpSecureChannelError));
    EXPECT_TRUE(c.folder->JournalSince(mark).empty());  // no request, no credentials
  }
}

TEST_F(HttpContractTest, APortWhereNobodyListensCannotBeConnected) {
  // Port 1 on the loopback address: nothing listens there.
  auto request = OpenRequest(backend(), "PUT", 1);
  ASSERT_NE(request, nullptr);
  const Outcome outcome = Exchange(*request, "body");
  EXPECT_EQ(outcome.failedCall, "Send");
  EXPECT_EQ(outcome.error, platform::kErrorWinHttpCannotConnect);
  // LastError still holds the code after Exchange returned, since no later call reset it.
  EXPECT_EQ(Http().LastError(), platform::kErrorWinHttpCannotConnect);
}

TEST_F(HttpContractTest, AServerThatNeverAnswersEndsTheRequestWithATimeout) {
  // The timeouts are shortened so the test ends quickly; any failing call is accepted, and only
  // the timeout code is required.
  platform::SetHttpTimeoutsForTesting({1500, 1500});
  auto request = OpenRequest(backend(), "PUT", backend().SilentPort());
  ASSERT_NE(request, nullptr);
  const Outcome outcome = Exchange(*request, "body");
  EXPECT_NE(outcome.failedCall, "");
  EXPECT_EQ(outcome.error, platform::kErrorWinHttpTimeout);
}

TEST_F(HttpContractTest, StatusAndSchemesAreRefusedBeforeAnAnswer) {
  auto request = OpenRequest(backend(), "PUT");
  ASSERT_NE(request, nullptr);
  std::uint32_t status = 0, supported = 0, first = 0, target = 0;
  // Both queries must fail while the request has been neither sent nor answered.
  EXPECT_FALSE(request->QueryStatusCode(status));
  EXPECT_FALSE(request->QueryAuthSchemes(supported, first, target));
}

TEST(HttpCrackUrlContractTest, SplitsLikeWinHttpCrackUrl) {
  const struct {
    const char* url;
    HttpUrlParts parts;
  } cases[] = {
      {"https://localhost:8443/norvane_pickwell",
       {"https", "localhost", 8443, "/norvane_pickwell", ""}},
      {"https://backend.example/norvane_pickwell",
       {"https", "backend.example", 443, "/norvane_pickwell", ""}},
      {"http://backend.example/a/b?c=1", {"http", "backend.example", 80, "/a/b", "?c=1"}},
      {"https://127.0.0.1", {"https", "127.0.0.1", 443, "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpUrlParts parts;
    ASSERT_TRUE(Http().CrackUrl(c.url, parts)) << Http().LastError();
    EXPECT_EQ(parts.scheme, c.parts.scheme);
    EXPECT_EQ(parts.host, c.parts.host);
    EXPECT_EQ(parts.port, c.parts.port);
    EXPECT_EQ(parts.path, c.parts.path);
    EXPECT_EQ(parts.extraInfo, c.parts.extraInfo);
  }
}

TEST(HttpCrackUrlContractTest, RefusesWhatWinHttpCrackUrlRefuses) {
  const struct {
    const char* url;
    Win32Error error;
  } cases[] = {
      {"ftp://backend.example/x", platform::kErrorWinHttpUnrecognizedScheme},
      {"backend.example/norvane_pickwell", platform::kErrorWinHttpUnrecognizedScheme},
      {"https:backend.example", platform::kErrorWinHttpInvalidUrl},
      {"https://backend.example:99999/x", platform::kErrorWinHttpInvalidUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpUrlParts parts;
    EXPECT_FALSE(Http().CrackUrl(c.url, parts));
    EXPECT_EQ(Http().LastError(), c.error);
  }
}

}  // namespace
