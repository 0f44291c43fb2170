// The WinHTTP client against the local backend over HTTPS at "localhost" (wine verifies DNS
// names only), with the test CA in the Root store: what goes out on the wire, the 401 exchange,
// statuses, redirects, refused certificates and the way through a proxy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http.h"
#include "winhttp_test_support.h"

namespace {

using http_test::ConnectTo;
using http_test::Exchange;
using http_test::Servers;

// Each test starts with an empty backend script and a remembered journal length, so Received
// returns only this test's requests. TearDown clears the script again, so a test that stops early
// leaves no scripted answers for the next one.
class WinHttpExchangeTest : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TEST_SERVERS(Servers());
    Servers()->backend.SetScript({});
    mark_ = Servers()->backend.Journal().size();
  }
  void TearDown() override {
    if (Servers()) Servers()->backend.SetScript({});
  }

  std::vector<testing_support::BackendRequest> Received() const {
    return Servers()->backend.JournalSince(mark_);
  }

  // Returns null when the connection failed, so a caller's ASSERT_TRUE(request) catches either
  // failure. Credentials are set before sending unless withCredentials is false, which the
  // challenge tests use to get a 401.
  std::unique_ptr<platform::HttpRequest> OpenPut(const http_test::Connected& connected,
                                                 bool withCredentials = true) {
    if (!connected.connection) return nullptr;
    auto request = connected.connection->OpenRequest("PUT", http_test::kObjectName, true);
    if (request && withCredentials) {
      EXPECT_TRUE(request->SetCredentials(platform::kHttpAuthTargetServer,
                                          platform::kHttpAuthSchemeBasic, Servers()->user,
                                          Servers()->password));
    }
    return request;
  }

  // Journal length at SetUp; entries before it belong to earlier tests.
  std::size_t mark_ = 0;
};

TEST_F(WinHttpExchangeTest, PutCarriesObjectNameCredentialsAndBody) {
  // The size, 2 * 262144 + 7 = 524295 bytes, is not a round multiple, and the backend's recorded
  // size and SHA-256 must match it exactly.
  const std::string body = http_test::PatternBody(2 * 262144 + 7);
  const auto connected = ConnectTo(Servers()->backend.HttpsPort());
  const auto request = OpenPut(connected);
  ASSERT_TRUE(request) << platform::SystemHttp().LastError();
  const auto outcome = Exchange(*request, body);
  ASSERT_TRUE(outcome.sent) << outcome.error;
  EXPECT_EQ(outcome.status, 201u);

  // Exactly one request reached the backend. Credentials set before sending go out with the first
  // attempt, with no 401 round trip.
  const auto received = Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "PUT");
  EXPECT_EQ(received[0].target, http_test::kObjectNameOnTheWire);
  EXPECT_EQ(received[0].user, Servers()->user);
  EXPECT_EQ(received[0].credentials, "good");
  EXPECT_EQ(received[0].userAgent, http_test::kAgent);
  EXPECT_EQ(received[0].size, body.size());
  EXPECT_EQ(received[0].sha256, testing_support::Sha256HexForTest(body));
  EXPECT_EQ(Servers()->backend.StoredBody(received[0]), body);
}

TEST_F(WinHttpExchangeTest, ChallengeIsAnsweredAndTheWholeBodySentAgain) {
  // The first request gets a Basic challenge, and the second script entry lets the retry get the
  // backend's usual 201.
  Servers()->backend.SetScript({"401 Basic", "default"});
  const std::string body = http_test::PatternBody(262144 + 1);
  const auto connected = ConnectTo(Servers()->backend.HttpsPort());
  const auto request = OpenPut(connected, false);
  ASSERT_TRUE(request);
  auto outcome = Exchange(*request, body);
  ASSERT_TRUE(outcome.sent) << outcome.error;
  ASSERT_EQ(outcome.status, 401u);
  // target starts at 99, so the check below shows the query wrote it.
  std::uint32_t supported = 0, first = 0, target = 99;
  ASSERT_TRUE(request->QueryAuthSchemes(supported, first, target));
  EXPECT_EQ(supported, platform::kHttpAuthSchemeBasic);
  EXPECT_EQ(first, platform::kHttpAuthSchemeBasic);
  EXPECT_EQ(target, platform::kHttpAuthTargetServer);
  ASSERT_TRUE(request->SetCredentials(target, platform::kHttpAuthSchemeBasic, Servers()->user,
                                      Servers()->password));
  // The same request object is sent again with the same body. The journal below checks that the
  // whole body's hash arrived both times.
  outcome = Exchange(*request, body);
  ASSERT_TRUE(outcome.sent) << outcome.error;
  EXPECT_EQ(outcome.status, 201u);

  const auto received = Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].credentials, "none");
  EXPECT_EQ(received[1].credentials, "good");
  for (const auto& r : received) {
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.target, http_test::kObjectNameOnTheWire);
    EXPECT_EQ(r.sha256, testing_support::Sha256HexForTest(body));
  }
}

// One connection is used, with a fresh request per challenge. With several schemes offered,
// supported holds all three bits, and first is NTLM, which the challenge lists first.
TEST_F(WinHttpExchangeTest, OfferedSchemesAreReported) {
  const struct {
    std::string challenge;
    std::uint32_t supported;
    std::uint32_t first;
  } cases[] = {
      {"401 Basic", platform::kHttpAuthSchemeBasic, platform::kHttpAuthSchemeBasic},
      {"401 Digest", platform::kHttpAuthSchemeDigest, platform::kHttpAuthSchemeDigest},
      {"401 NTLM", platform::kHttpAuthSchemeNtlm, platform::kHttpAuthSchemeNtlm},
      {"401 Negotiate", platform::kHttpAuthSchemeNegotiate, platform::kHttpAuthSchemeNegotiate},
      {"401 NTLM Basic Negotiate",
       platform::kHttpAuthSchemeNtlm | platform::kHttpAuthSchemeBasic |
           platform::kHttpAuthSchemeNegotiate,
       platform::kHttpAuthSchemeNtlm},
  };
  const auto connected = ConnectTo(Servers()->backend.HttpsPort());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.challenge);
    Servers()->backend.SetScript({c.challenge});
    const auto request = OpenPut(connected, false);
    ASSERT_TRUE(request);
    const auto outcome = Exchange(*request, "x");
    ASSERT_TRUE(outcome.sent) << outcome.error;
    EXPECT_EQ(outcome.status, 401u);
    std::uint32_t supported = 0, first = 0, target = 99;
    ASSERT_TRUE(request->QueryAuthSchemes(supported, first, target))
        << platform::SystemHttp().LastError();
    EXPECT_EQ(supported, c.supported);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(target, platform::kHttpAuthTargetServer);
  }
}

TEST_F(WinHttpExchangeTest, UnknownSchemeIsNoneOfTheFive) {
  Servers()->backend.SetScript({"401 Bearer"});
  const auto connected = ConnectTo(Servers()->backend.HttpsPort());
  const auto request = OpenPut(connected, false);
  ASSERT_TRUE(request);
  const auto outcome = Exchange(*request, "x");
  ASSERT_TRUE(outcome.sent) << outcome.error;
  EXPECT_EQ(outcome.status, 401u);
  std::uint32_t supported = 0, first = 0, target = 0;
  // Windows may refuse the query; wine answers with an empty set. Either way no scheme the
  // upload could answer with is offered.
  if (request->QueryAuthSchemes(supported, first, target)) {
    // Only the bits under this mask are checked, so other bits a platform may set do not fail the
    // test.
    EXPECT_EQ(supported & 0x1fu, 0u);
  }
}

// Every status, 407 included, comes back to the caller unchanged. The redirects point at a real
// URL on the same backend, so a followed redirect would show as a second journal entry.
TEST_F(WinHttpExchangeTest, StatusesComeBackAsAnsweredAndRedirectsAreNotFollowed) {
  const std::string elsewhere =
      "https://localhost:" + std::to_string(Servers()->backend.HttpsPort()) + "/norvane_pickwell";
  const struct {
    std::string script;
    std::uint32_t status;
  } cases[] = {
      {"200", 200},
      {"500", 500},
      {"407 Basic", 407},
      {"301 " + elsewhere, 301},
      {"302 " + elsewhere, 302},
      {"307 " + elsewhere, 307},
  };
  const auto connected = ConnectTo(Servers()->backend.HttpsPort());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Servers()->backend.SetScript({c.script});
    const std::size_t before = Servers()->backend.Journal().size();
    const auto request = OpenPut(connected);
    ASSERT_TRUE(request);
    const auto outcome = Exchange(*request, "body");
    ASSERT_TRUE(outcome.sent) << outcome.error;
    EXPECT_EQ(outcome.status, c.status);
    // One request reached the backend: a redirect's Location was not asked for.
    EXPECT_EQ(Servers()->backend.JournalSince(before).size(), 1u);
  }
}

// Each case is a separate backend whose certificate fails one check. That backend's journal must
// stay empty, so the body never leaves the client.
TEST_F(WinHttpExchangeTest, CertificatesThatDoNotVerifyAreRefusedBeforeAnythingIsSent) {
  const struct {
    const char* name;
    const testing_support::BackendFolder* backend;
  } cases[] = {
      {"another CA", &Servers()->otherCa},
      {"wrong host name", &Servers()->wrongHost},
      {"expired", &Servers()->expired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = c.backend->Journal().size();
    const auto connected = ConnectTo(c.backend->HttpsPort());
    const auto request = OpenPut(connected);
    ASSERT_TRUE(request);
    const auto outcome = Exchange(*request, "secret body");
    EXPECT_FALSE(outcome.sent);
    if (http_test::UnderWine()) {
      // wine reports every certificate problem as a secure channel error.
      EXPECT_EQ(outcome.error, platform::kErrorWinHttpSecureChannelError);
    } else {
      // Off wine the test requires only some failure, not a particular code.
      EXPECT_NE(outcome.error, platform::kErrorSuccess);
    }
    EXPECT_TRUE(c.backend->JournalSince(before).empty()) << "a request reached the server";
  }
}

TEST_F(WinHttpExchangeTest, ClosedPortCannotConnect) {
  // Port 1 on the loopback has no listener here; nothing leaves the machine.
  const auto connected = ConnectTo(1);
  const auto request = OpenPut(connected);
  ASSERT_TRUE(request);
  const auto outcome = Exchange(*request, "x");
  EXPECT_FALSE(outcome.sent);
  // The failure is reported as cannot-connect, not as a TLS or send error.
  EXPECT_EQ(outcome.error, platform::kErrorWinHttpCannotConnect);
}

// HTTPS through tinyproxy's CONNECT tunnel (without proxy authentication: under wine an
// authenticating proxy's 407 to CONNECT surfaces as a secure channel error). The HEAD pre-flight
// and the PUT both reach the backend through the tunnel.
TEST_F(WinHttpExchangeTest, HeadThenPutThroughAProxyTunnel) {
  // Scripted answers: wine puts the absolute URL on the request line inside the tunnel, which
  // the backend's normal path check does not take as the collection path.
  Servers()->backend.SetScript({"200", "201"});
  const std::string proxy = "127.0.0.1:" + std::to_string(Servers()->proxyPort);
  // Connects to the backend's HTTPS port, with the proxy given as host:port.
  const auto connected = ConnectTo(Servers()->backend.HttpsPort(), proxy);
  ASSERT_TRUE(connected.connection) << platform::SystemHttp().LastError();
  const auto head = connected.connection->OpenRequest("HEAD", http_test::kObjectName, true);
  ASSERT_TRUE(head);
  // The HEAD pre-flight goes first with an empty body. Both requests use the same connection
  // object.
  auto outcome = Exchange(*head, "");
  ASSERT_TRUE(outcome.sent) << outcome.error;
  EXPECT_EQ(outcome.status, 200u);
  const std::string body = http_test::PatternBody(300000);
  const auto put = OpenPut(connected);
  ASSERT_TRUE(put);
  outcome = Exchange(*put, body);
  ASSERT_TRUE(outcome.sent) << outcome.error;
  EXPECT_EQ(outcome.status, 201u);

  const auto received = Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].method, "HEAD");
  EXPECT_EQ(received[1].method, "PUT");
  // Only the end of each target is compared, so a request line that starts with scheme and host
  // still passes.
  for (const auto& r : received) {
    const std::string wire = http_test::kObjectNameOnTheWire;
    ASSERT_GE(r.target.size(), wire.size());
    EXPECT_EQ(r.target.substr(r.target.size() - wire.size()), wire);
  }
  EXPECT_EQ(received[1].credentials, "good");
  EXPECT_EQ(Servers()->backend.StoredBody(received[1]), body);
}

// A proxy that demands credentials answers CONNECT with 407. Windows hands that 407 to the
// pre-flight; wine's WinHTTP ends the request with a secure channel error instead.
TEST_F(WinHttpExchangeTest, AuthenticatingProxyRefusesTheTunnel) {
  const std::string proxy = "127.0.0.1:" + std::to_string(Servers()->authProxyPort);
  const auto connected = ConnectTo(Servers()->backend.HttpsPort(), proxy);
  ASSERT_TRUE(connected.connection) << platform::SystemHttp().LastError();
  const auto head = connected.connection->OpenRequest("HEAD", http_test::kObjectName, true);
  ASSERT_TRUE(head);
  const auto outcome = Exchange(*head, "");
  if (http_test::UnderWine()) {
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.error, platform::kErrorWinHttpSecureChannelError);
  } else {
    ASSERT_TRUE(outcome.sent) << outcome.error;
    EXPECT_EQ(outcome.status, 407u);
  }
  // On both platforms the backend's journal stays empty, because the tunnel was never opened.
  EXPECT_TRUE(Received().empty());
}

TEST_F(WinHttpExchangeTest, ProxyWithAnEmptyPortIsNotReached) {
  // The proxy string has a host but an empty port. The connection object is still created, and the
  // failure only shows when the request is sent.
  const auto connected = ConnectTo(Servers()->backend.HttpsPort(), "127.0.0.1:");
  ASSERT_TRUE(connected.connection) << platform::SystemHttp().LastError();
  const auto request = OpenPut(connected);
  ASSERT_TRUE(request);
  const auto outcome = Exchange(*request, "x");
  EXPECT_FALSE(outcome.sent);
  EXPECT_NE(outcome.error, platform::kErrorSuccess);
  // The empty journal shows the send did not reach the backend directly either.
  EXPECT_TRUE(Received().empty());
}

}  // namespace
