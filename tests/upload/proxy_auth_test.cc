/*
 * Tests ChooseAuthScheme's order of preference and NegotiateProxyAuth, the pre-flight a proxied
 * request goes through, against FakeHttp. The fixture opens a named-proxy session, a connection
 * and a HEAD request on the fake, then clears the recorded calls, so each test sees only the calls
 * NegotiateProxyAuth makes. Statuses and scheme answers come from the fake's queues. Injected
 * failures check that the pre-flight stops at the failing call and leaves its error as LastError.
 */
#include "upload/proxy_auth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "fake_http.h"
#include "support/log_fixture.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using upload::ConnectionSettings;
using upload_test::AuthSchemesAnswer;
using upload_test::FakeHttp;

struct SchemeCase {
  std::uint32_t supported;
  std::uint32_t chosen;
};

class ChooseAuthSchemeTest : public testing::TestWithParam<SchemeCase> {};

TEST_P(ChooseAuthSchemeTest, TakesTheFirstOfNegotiateNtlmPassportDigestBasic) {
  EXPECT_EQ(upload::ChooseAuthScheme(GetParam().supported), GetParam().chosen);
}

// Bits as the other tests record them: Basic 0x01, NTLM 0x02, Digest 0x08, Negotiate 0x10. For
// example 0x0F has no Negotiate bit, so NTLM (0x02) wins over 0x04, Digest and Basic; 0x20 and
// sets of only higher bits give 0, no scheme.
INSTANTIATE_TEST_SUITE_P(Order, ChooseAuthSchemeTest,
                         testing::Values(SchemeCase{0x1F, 0x10}, SchemeCase{0x0F, 0x02},
                                         SchemeCase{0x0D, 0x04}, SchemeCase{0x09, 0x08},
                                         SchemeCase{0x01, 0x01}, SchemeCase{0x12, 0x10},
                                         SchemeCase{0x03, 0x02}, SchemeCase{0x0C, 0x04},
                                         SchemeCase{0x20, 0}, SchemeCase{0, 0},
                                         SchemeCase{0xFFFFFFE0u, 0}));

class NegotiateProxyAuthTest : public testing_support::LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    session_ =
        http_.OpenSession("Pickwell/2.0", platform::HttpAccess::kNamedProxy, "p.test:8080", false);
    connection_ = session_->Connect("backend.test", 443);
    request_ = connection_->OpenRequest("HEAD", "/norvane_pickwell\\a.zip", true);
    // Opening the handles is recorded too; clearing here leaves only the pre-flight's own calls to
    // compare.
    http_.calls.clear();
  }

  bool Negotiate(const ConnectionSettings& settings) {
    return upload::NegotiateProxyAuth(settings, *request_);
  }

  static ConnectionSettings WithUser() {
    ConnectionSettings settings;
    settings.proxyServer = "p.test";
    settings.proxyPort = "8080";
    settings.proxyUser = "proxy-user";
    settings.proxyPassword = "proxy-secret";
    settings.useProxy = true;
    return settings;
  }

  FakeHttp http_;
  std::unique_ptr<platform::HttpSession> session_;
  std::unique_ptr<platform::HttpConnection> connection_;
  std::unique_ptr<platform::HttpRequest> request_;
};

class AnyStatusButProxyAuthTest : public NegotiateProxyAuthTest,
                                  public testing::WithParamInterface<std::uint32_t> {};

// Any status but 407 ends the pre-flight at once with success, even 401, 500 or 0; schemes are not
// queried and nothing is logged.
TEST_P(AnyStatusButProxyAuthTest, Succeeds) {
  http_.statuses = {GetParam()};
  EXPECT_TRUE(Negotiate({}));
  EXPECT_THAT(http_.calls, ElementsAre("Send(0)", "ReceiveResponse()", "QueryStatusCode()"));
  EXPECT_THAT(LoggedMessages(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, AnyStatusButProxyAuthTest,
                         testing::Values(200u, 201u, 301u, 401u, 403u, 500u, 0u));

// A 407 with no proxy user: schemes are queried, but no credentials are set, no second send is
// made, and nothing is logged.
TEST_F(NegotiateProxyAuthTest, ChallengeWithoutProxyUserFailsWithoutSendingCredentials) {
  http_.statuses = {407};
  http_.authSchemes = {{platform::kHttpAuthSchemeBasic, platform::kHttpAuthSchemeBasic,
                        platform::kHttpAuthTargetProxy}};
  EXPECT_FALSE(Negotiate({}));
  EXPECT_THAT(http_.calls, ElementsAre("Send(0)", "ReceiveResponse()", "QueryStatusCode()",
                                       "QueryAuthSchemes()"));
  EXPECT_THAT(LoggedMessages(), IsEmpty());
}

// NTLM and Basic are offered; ChooseAuthScheme picks NTLM (2), not the fake's first scheme
// (Basic), and SetCredentials gets target 1, that scheme and the configured user before the
// request is sent again.
TEST_F(NegotiateProxyAuthTest, ChallengeAnsweredWithTheChosenScheme) {
  http_.statuses = {407, 200};
  http_.authSchemes = {{platform::kHttpAuthSchemeNtlm | platform::kHttpAuthSchemeBasic,
                        platform::kHttpAuthSchemeBasic, platform::kHttpAuthTargetProxy}};
  EXPECT_TRUE(Negotiate(WithUser()));
  EXPECT_THAT(http_.calls,
              ElementsAre("Send(0)", "ReceiveResponse()", "QueryStatusCode()", "QueryAuthSchemes()",
                          "SetCredentials(1,2,proxy-user,proxy-secret)", "Send(0)",
                          "ReceiveResponse()", "QueryStatusCode()"));
  EXPECT_THAT(LoggedMessages(), IsEmpty());
}

// A second 407 after credentials is a refusal: logged once, with no third send and no second
// scheme query.
TEST_F(NegotiateProxyAuthTest, RefusedCredentialsFailTheLogin) {
  http_.statuses = {407, 407};
  http_.authSchemes = {{platform::kHttpAuthSchemeBasic, platform::kHttpAuthSchemeBasic,
                        platform::kHttpAuthTargetProxy}};
  EXPECT_FALSE(Negotiate(WithUser()));
  EXPECT_THAT(LoggedMessages(), ElementsAre("Login failed due to invalid proxy credentials"));
  EXPECT_EQ(http_.Count("Send"), 2);
  EXPECT_EQ(http_.Count("QueryAuthSchemes"), 1);
}

// SetCredentials fails with an out-of-memory error, yet the request is still sent again and the
// 204 counts as success.
TEST_F(NegotiateProxyAuthTest, UnusedCredentialsResultDoesNotStopTheSecondSend) {
  http_.statuses = {407, 204};
  http_.authSchemes = {{platform::kHttpAuthSchemeDigest, platform::kHttpAuthSchemeDigest,
                        platform::kHttpAuthTargetProxy}};
  http_.Fail("SetCredentials", platform::kErrorNotEnoughMemory);
  EXPECT_TRUE(Negotiate(WithUser()));
  EXPECT_EQ(http_.Count("Send"), 2);
}

// 0x20 is no scheme ChooseAuthScheme knows, so the pre-flight fails before setting credentials or
// sending again.
TEST_F(NegotiateProxyAuthTest, ChallengeWithoutSupportedSchemeFails) {
  http_.statuses = {407};
  http_.authSchemes = {{0x20, 0x20, platform::kHttpAuthTargetProxy}};
  EXPECT_FALSE(Negotiate(WithUser()));
  EXPECT_EQ(http_.Count("SetCredentials"), 0);
  EXPECT_EQ(http_.Count("Send"), 1);
}

class FailingPreflightCallTest : public NegotiateProxyAuthTest,
                                 public testing::WithParamInterface<const char*> {};

// The named call fails on every occurrence; the pre-flight stops there, that call is the last
// recorded, and its error is still LastError.
TEST_P(FailingPreflightCallTest, FailsThePreflight) {
  http_.statuses = {407, 200};
  http_.Fail(GetParam(), platform::kErrorWinHttpConnectionError);
  EXPECT_FALSE(Negotiate(WithUser()));
  EXPECT_EQ(http_.LastError(), platform::kErrorWinHttpConnectionError);
  EXPECT_EQ(http_.calls.back().substr(0, http_.calls.back().find('(')), GetParam());
}

// SetCredentials is left out, since the test above shows its failure does not stop the pre-flight.
INSTANTIATE_TEST_SUITE_P(Calls, FailingPreflightCallTest,
                         testing::Values("Send", "ReceiveResponse", "QueryStatusCode",
                                         "QueryAuthSchemes"));

}  // namespace
