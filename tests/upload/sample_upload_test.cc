/*
 * Tests SendFileToEndpoint, UploadObjectName and the upload's log against FakeHttp. Each test
 * scripts the fake's statuses, scheme answers, failures and short writes, uploads an archive
 * written to a temporary folder, and checks the log, the recorded calls in order and the bodies
 * sent. The recorded calls show the order the client keeps: split the URL, read the archive, ask
 * for a proxy on a discovery session and close it, open the upload session, connect, then send
 * each request. Handles close request first, then connection, then session.
 */
#include "upload/sample_upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fake_http.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"
#include "upload/endpoint_configuration.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using upload::ConnectionSettings;
using upload_test::AuthSchemesAnswer;
using upload_test::FakeHttp;

const std::string kUrl = "https://backend.test/norvane_pickwell";
const std::string kArchiveName = "vlift_3F2A9C01B7E4_120826_031558.zip";
const std::string kObjectName = "/norvane_pickwell\\" + kArchiveName;
const std::string kUser = "sample-user";
const std::string kPassword = "pw-123";
// The server-credentials call as the fake records it: target 0, scheme 1 (Basic), then the sample
// user and password.
const std::string kServerCredentials = "SetCredentials(0,1," + kUser + "," + kPassword + ")";

// With no proxy settings the client asks for auto-detection; the fake's default answer finds
// nothing and leaves the error at 0, so 0x0 is logged before the direct connection.
const std::vector<std::string> kDirectSessionMessages = {
    "No auto proxy configuration info found, 0x0", "Using direct connection for communication"};

ConnectionSettings WithProxyServer() {
  ConnectionSettings settings;
  settings.proxyServer = "proxy.test";
  settings.proxyPort = "8080";
  settings.useProxy = true;
  return settings;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SampleUploadTest : public testing_support::LogFixture {
 protected:
  // An archive of `size` bytes in the test's folder; its path.
  std::string Archive(std::size_t size) {
    archiveBytes_ = testing_support::MixedBytes(size);
    testing_support::WriteFileBytes(dir_.path() / kArchiveName, archiveBytes_);
    // Sets path_ as well as returning it, so Send and the message helpers use this archive.
    return path_ = dir_.Child(kArchiveName);
  }

  bool Send(const ConnectionSettings& settings = {}) {
    return upload::SendFileToEndpoint(http_, settings, kUrl, path_, kUser, kPassword);
  }

  // The messages of a direct upload of a small archive, from the first request on.
  std::vector<std::string> DirectMessages(const std::vector<std::string>& exchange) {
    return Concat(Concat({"Uploading file " + path_}, kDirectSessionMessages), exchange);
  }

  std::string Sent() const { return "Uploading samples to Norvane back-end"; }
  std::string Done() const { return "Successfully uploaded file " + path_; }
  std::string Failed(const std::string& error) const {
    return "Failed to upload file " + path_ + ", " + error;
  }

  testing_support::TempDir dir_;
  FakeHttp http_;
  std::string path_;
  std::string archiveBytes_;
};

// Detection asks about upload::kEndpointUrl, while the connection uses the host and port split
// from kUrl. The request is opened secure, server credentials are set before Send, and Send
// announces the 1000 bytes that one WriteData then delivers.
TEST_F(SampleUploadTest, DirectUploadIsOnePutWithTheArchiveAsBody) {
  Archive(1000);
  http_.statuses = {201};
  EXPECT_TRUE(Send());
  EXPECT_THAT(LoggedMessages(),
              ElementsAreArray(DirectMessages({Sent(), "Upload status 100 %", Done()})));
  EXPECT_THAT(
      http_.calls,
      ElementsAre("CrackUrl(" + kUrl + ")", "OpenSession(Pickwell/2.0,0,,discovery)",
                  "GetProxyForUrl(" + std::string(upload::kEndpointUrl) + ",detect)",
                  "CloseSession()", "OpenSession(Pickwell/2.0,0,,session)",
                  "Connect(backend.test,443)", "OpenRequest(PUT," + kObjectName + ",secure)",
                  kServerCredentials, "Send(1000)", "WriteData(1000)", "ReceiveResponse()",
                  "QueryStatusCode()", "CloseRequest()", "CloseConnection()", "CloseSession()"));
  EXPECT_THAT(http_.bodies, ElementsAre(archiveBytes_));
}

// A proxy setting skips discovery and opens one session through proxy.test:8080; a bodiless HEAD
// to the same object goes first, then the PUT, on one connection, each request handle closed
// before the next opens.
TEST_F(SampleUploadTest, ProxyUploadSendsAHeadToTheSameObjectFirst) {
  Archive(70000);
  http_.statuses = {200, 200};
  EXPECT_TRUE(Send(WithProxyServer()));
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Uploading file " + path_, "Proxy is enabled for communication",
                          "Trying proxy proxy.test:8080", "Using proxy for communication", Sent(),
                          "Upload status 100 %", Done()));
  EXPECT_THAT(
      http_.calls,
      ElementsAre("CrackUrl(" + kUrl + ")", "OpenSession(Pickwell/2.0,3,proxy.test:8080,session)",
                  "Connect(backend.test,443)", "OpenRequest(HEAD," + kObjectName + ",secure)",
                  kServerCredentials, "Send(0)", "ReceiveResponse()", "QueryStatusCode()",
                  "CloseRequest()", "OpenRequest(PUT," + kObjectName + ",secure)",
                  kServerCredentials, "Send(70000)", "WriteData(70000)", "ReceiveResponse()",
                  "QueryStatusCode()", "CloseRequest()", "CloseConnection()", "CloseSession()"));
  // The HEAD's Send records an empty body, since the fake keeps one entry per Send.
  EXPECT_THAT(http_.bodies, ElementsAre("", archiveBytes_));
}

// The HEAD gets a proxy challenge and no proxy user is set: the upload fails with error 0 because
// no call failed, no PUT is opened, and the only SetCredentials is the server one before the
// HEAD's Send.
TEST_F(SampleUploadTest, ProxyChallengeWithoutUserFailsWithoutProxyCredentials) {
  Archive(100);
  http_.statuses = {407};
  http_.authSchemes = {{platform::kHttpAuthSchemeBasic, platform::kHttpAuthSchemeBasic,
                        platform::kHttpAuthTargetProxy}};
  EXPECT_FALSE(Send(WithProxyServer()));
  EXPECT_THAT(
      LoggedMessages(),
      ElementsAre("Uploading file " + path_, "Proxy is enabled for communication",
                  "Trying proxy proxy.test:8080", "Using proxy for communication", Failed("0x0")));
  EXPECT_EQ(http_.Count("OpenRequest"), 1);  // no PUT
  EXPECT_EQ(http_.Count("SetCredentials"), 1);
  // Calls 0 to 3 are CrackUrl, OpenSession, Connect and OpenRequest, so index 4 is the first call
  // on the HEAD.
  EXPECT_EQ(http_.calls[4], kServerCredentials);
}

TEST_F(SampleUploadTest, ProxyRefusingGivenCredentialsFailsTheLogin) {
  Archive(100);
  ConnectionSettings settings = WithProxyServer();
  settings.proxyUser = "proxy-user";
  settings.proxyPassword = "proxy-pw";
  http_.statuses = {407, 407};
  http_.authSchemes = {{platform::kHttpAuthSchemeBasic, platform::kHttpAuthSchemeBasic,
                        platform::kHttpAuthTargetProxy}};
  EXPECT_FALSE(Send(settings));
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_GE(messages.size(), 2u);
  // The pre-flight's refusal message comes just before the failure, and only the HEAD was ever
  // opened.
  EXPECT_EQ(messages[messages.size() - 2], "Login failed due to invalid proxy credentials");
  EXPECT_EQ(messages.back(), Failed("0x0"));
  EXPECT_EQ(http_.Count("OpenRequest"), 1);
}

TEST_F(SampleUploadTest, ProxyAcceptingGivenCredentialsLetsThePutGo) {
  Archive(100);
  ConnectionSettings settings = WithProxyServer();
  settings.proxyUser = "proxy-user";
  settings.proxyPassword = "proxy-pw";
  // 407 and 200 go to the HEAD's pre-flight and 201 to the PUT; Negotiate is chosen over Basic, so
  // proxy credentials go out with scheme 16.
  http_.statuses = {407, 200, 201};
  http_.authSchemes = {{platform::kHttpAuthSchemeNegotiate | platform::kHttpAuthSchemeBasic,
                        platform::kHttpAuthSchemeBasic, platform::kHttpAuthTargetProxy}};
  EXPECT_TRUE(Send(settings));
  EXPECT_EQ(http_.Count("OpenRequest"), 2);
  EXPECT_THAT(http_.calls, testing::Contains("SetCredentials(1,16,proxy-user,proxy-pw)"));
}

// The first SetCredentials, the server credentials before the HEAD, fails, yet the HEAD and the
// PUT both go on; the count of 2 is one per request, as no proxy challenge comes.
TEST_F(SampleUploadTest, ServerCredentialsRefusedBeforeTheHeadDoNotStopIt) {
  Archive(100);
  http_.Fail("SetCredentials", platform::kErrorNotEnoughMemory, 0);
  http_.statuses = {200, 201};
  EXPECT_TRUE(Send(WithProxyServer()));
  EXPECT_EQ(http_.Count("SetCredentials"), 2);
}

// 300000 bytes log 87 % then 100 % per send; the 401 leads to one scheme query, Digest (8) is
// chosen over Basic for target 0, and the whole body goes out again.
TEST_F(SampleUploadTest, UnauthorizedThenCreatedSendsTheBodyTwice) {
  Archive(300000);
  http_.statuses = {401, 201};
  http_.authSchemes = {{platform::kHttpAuthSchemeDigest | platform::kHttpAuthSchemeBasic,
                        platform::kHttpAuthSchemeDigest, platform::kHttpAuthTargetServer}};
  EXPECT_TRUE(Send());
  EXPECT_THAT(
      LoggedMessages(),
      ElementsAreArray(DirectMessages({Sent(), "Upload status 87 %", "Upload status 100 %", Sent(),
                                       "Upload status 87 %", "Upload status 100 %", Done()})));
  EXPECT_THAT(http_.bodies, ElementsAre(archiveBytes_, archiveBytes_));
  EXPECT_EQ(http_.Count("QueryAuthSchemes"), 1);
  EXPECT_THAT(http_.calls,
              testing::Contains("SetCredentials(0,8," + kUser + "," + kPassword + ")"));
}

// With the default Basic answer the first 401 is answered, but a second one ends the upload after
// two sends; the error is 0x0 because no call failed.
TEST_F(SampleUploadTest, UnauthorizedTwiceFails) {
  Archive(10);
  http_.statuses = {401, 401};
  EXPECT_FALSE(Send());
  EXPECT_THAT(
      LoggedMessages(),
      ElementsAreArray(DirectMessages({Sent(), "Upload status 100 %", Sent(), "Upload status 100 %",
                                       "Unable to upload sample 401", Failed("0x0")})));
  EXPECT_EQ(http_.Count("Send"), 2);
}

// 0x40 is no scheme the client answers: one send, and the only SetCredentials is the one before
// it.
TEST_F(SampleUploadTest, UnauthorizedWithoutSupportedSchemeFails) {
  Archive(10);
  http_.statuses = {401};
  http_.authSchemes = {{0x40, 0x40, platform::kHttpAuthTargetServer}};
  EXPECT_FALSE(Send());
  EXPECT_THAT(LoggedMessages(),
              ElementsAreArray(DirectMessages({Sent(), "Upload status 100 %",
                                               "Unable to upload sample, unsupported auth scheme",
                                               Failed("0x0")})));
  EXPECT_EQ(http_.Count("Send"), 1);
  EXPECT_EQ(http_.Count("SetCredentials"), 1);
}

class UploadStatusTest : public SampleUploadTest,
                         public testing::WithParamInterface<std::uint32_t> {};

// Each status here fails after one send, 202, 204 and redirects included; on a direct upload a 407
// is not taken as a proxy challenge. 200, the fake's default, and 201 succeed in other tests.
TEST_P(UploadStatusTest, IsAFailure) {
  Archive(10);
  http_.statuses = {GetParam()};
  EXPECT_FALSE(Send());
  EXPECT_THAT(LoggedMessages(),
              ElementsAreArray(DirectMessages({Sent(), "Upload status 100 %",
                                               "Unknown status code received during file upload",
                                               Failed("0x0")})));
  EXPECT_EQ(http_.Count("Send"), 1);
}

INSTANTIATE_TEST_SUITE_P(Statuses, UploadStatusTest,
                         testing::Values(100u, 202u, 204u, 301u, 302u, 403u, 407u, 500u, 503u));

// Detection's injected error is still LastError when the 500 ends the upload, and the failure
// message logs it.
TEST_F(SampleUploadTest, LastErrorOfAnEarlierFailureIsWhatTheFailureLogs) {
  Archive(10);
  http_.Fail("GetProxyForUrl", platform::kErrorWinHttpAutodetectionFailed);
  http_.statuses = {500};
  EXPECT_FALSE(Send());
  EXPECT_EQ(LoggedMessages().back(), Failed("0x2f94"));
}

struct ResendCase {
  const char* call;
  std::vector<int> failures;  // occurrences of `call` that ask for a resend
  bool uploaded;
  int sends;
  int bodies;  // bodies sent whole
};

class ResendRequestTest : public SampleUploadTest,
                          public testing::WithParamInterface<ResendCase> {};

// Failures are injected by occurrence, counted per call name: 600000 bytes take three WriteData
// calls per send (262144, 262144, 75712), so WriteData occurrence 1 is the first send's second
// chunk and occurrence 4 the second send's.
TEST_P(ResendRequestTest, IsSentAgainOnce) {
  const ResendCase& c = GetParam();
  Archive(600000);
  for (const int occurrence : c.failures) {
    http_.Fail(c.call, platform::kErrorWinHttpResendRequest, occurrence);
  }
  http_.statuses = {201};
  EXPECT_EQ(Send(), c.uploaded);
  EXPECT_EQ(http_.Count("Send"), c.sends);
  int whole = 0;
  for (const std::string& body : http_.bodies) whole += body == archiveBytes_;
  EXPECT_EQ(whole, c.bodies);
  EXPECT_EQ(LoggedMessages().back(), c.uploaded ? Done() : Failed("0x2f00"));
}

// A resend is tried once; a second request to resend ends the upload with error 0x2f00. A failed
// Send or WriteData leaves its body short, so only the other send's body is whole; a resend at
// ReceiveResponse comes after a whole body, so both bodies count.
INSTANTIATE_TEST_SUITE_P(Calls, ResendRequestTest,
                         testing::Values(ResendCase{"Send", {0}, true, 2, 1},
                                         ResendCase{"Send", {0, 1}, false, 2, 0},
                                         ResendCase{"WriteData", {1}, true, 2, 1},
                                         ResendCase{"WriteData", {1, 4}, false, 2, 0},
                                         ResendCase{"ReceiveResponse", {0}, true, 2, 2},
                                         ResendCase{"ReceiveResponse", {0, 1}, false, 2, 2}));

// Sends are the first, the one after the challenge, and the resend of that one; the resend does
// not reset the challenge count, so the next 401 fails the upload.
TEST_F(SampleUploadTest, ResendAfterAChallengeStillCountsTheChallenge) {
  Archive(10);
  http_.statuses = {401, 401};
  http_.Fail("ReceiveResponse", platform::kErrorWinHttpResendRequest, 1);
  EXPECT_FALSE(Send());
  EXPECT_EQ(http_.Count("Send"), 3);
  const std::vector<std::string> messages = LoggedMessages();
  EXPECT_EQ(messages[messages.size() - 2], "Unable to upload sample 401");
}

struct FailingUploadCallCase {
  const char* call;
  int occurrence;
  platform::Win32Error error;
  std::vector<std::string> messagesBeforeFailure;  // after the session's messages
};

class FailingUploadCallTest : public SampleUploadTest,
                              public testing::WithParamInterface<FailingUploadCallCase> {};

// Statuses 401 then 201 make every listed call happen at least once; the failing occurrence sets
// where the upload stops, and the log ends with that call's error in hex.
TEST_P(FailingUploadCallTest, EndsWithTheFailureAndItsError) {
  const FailingUploadCallCase& c = GetParam();
  Archive(300000);
  http_.statuses = {401, 201};
  http_.Fail(c.call, c.error, c.occurrence);
  EXPECT_FALSE(Send());
  char hex[16];
  // Formats the error as the log does, lower-case hex after 0x, e.g. 0x2ee4 in the OpenRequest
  // case.
  std::snprintf(hex, sizeof hex, "0x%x", c.error);
  EXPECT_THAT(LoggedMessages(),
              ElementsAreArray(DirectMessages(Concat(c.messagesBeforeFailure, {Failed(hex)}))));
  // Every handle that was opened is closed, the request first.
  const std::vector<std::string> names = http_.CallNames();
  EXPECT_EQ(names.back(), "CloseSession");
}

// SetCredentials occurrence 0 is the server credentials before the first Send, so nothing is
// logged before the failure; occurrence 1 is the one after the 401. WriteData occurrence 1 is the
// second chunk of 300000 bytes, so only the first chunk's 87 % is logged.
INSTANTIATE_TEST_SUITE_P(
    Calls, FailingUploadCallTest,
    testing::Values(
        FailingUploadCallCase{"OpenRequest",
                              0,
                              platform::kErrorWinHttpInternalError,
                              {"Unable to open http request, 0x2ee4"}},
        FailingUploadCallCase{"SetCredentials", 0, platform::kErrorNotEnoughMemory, {}},
        FailingUploadCallCase{"Send", 0, platform::kErrorWinHttpCannotConnect, {}},
        FailingUploadCallCase{
            "Send",
            1,
            platform::kErrorWinHttpTimeout,
            {"Uploading samples to Norvane back-end", "Upload status 87 %", "Upload status 100 %"}},
        FailingUploadCallCase{"WriteData",
                              1,
                              platform::kErrorWinHttpConnectionError,
                              {"Uploading samples to Norvane back-end", "Upload status 87 %"}},
        FailingUploadCallCase{
            "ReceiveResponse",
            0,
            platform::kErrorWinHttpTimeout,
            {"Uploading samples to Norvane back-end", "Upload status 87 %", "Upload status 100 %"}},
        FailingUploadCallCase{
            "QueryStatusCode",
            0,
            platform::kErrorWinHttpHeaderNotFound,
            {"Uploading samples to Norvane back-end", "Upload status 87 %", "Upload status 100 %"}},
        FailingUploadCallCase{
            "QueryAuthSchemes",
            0,
            platform::kErrorWinHttpInvalidServerResponse,
            {"Uploading samples to Norvane back-end", "Upload status 87 %", "Upload status 100 %"}},
        FailingUploadCallCase{"SetCredentials",
                              1,
                              platform::kErrorWinHttpSecureFailure,
                              {"Uploading samples to Norvane back-end", "Upload status 87 %",
                               "Upload status 100 %"}}));

// The second WriteData reports 262143 of its 262144 bytes; the body stops there, no response is
// awaited, the log holds only the first chunk's 43 % (262144 of 600000), and the error is 0.
TEST_F(SampleUploadTest, ShortWriteStopsTheBody) {
  Archive(600000);
  http_.ShortWrite(1);
  EXPECT_FALSE(Send());
  EXPECT_EQ(http_.Count("WriteData"), 2);
  EXPECT_EQ(http_.Count("ReceiveResponse"), 0);
  EXPECT_THAT(LoggedMessages(),
              ElementsAreArray(DirectMessages({Sent(), "Upload status 43 %", Failed("0x0")})));
}

// OpenRequest occurrence 1 is the PUT after the HEAD; its failure logs no message of its own, and
// the HEAD's handle is closed before the failed open, then the connection and the session.
TEST_F(SampleUploadTest, PutThatCannotBeOpenedAfterTheHeadFailsWithoutItsOwnMessage) {
  Archive(100);
  http_.Fail("OpenRequest", platform::kErrorWinHttpIncorrectHandleState, 1);
  EXPECT_FALSE(Send(WithProxyServer()));
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Uploading file " + path_, "Proxy is enabled for communication",
                          "Trying proxy proxy.test:8080", "Using proxy for communication",
                          Failed("0x2ef3")));
  const std::vector<std::string> names = http_.CallNames();
  EXPECT_THAT(std::vector<std::string>(names.end() - 4, names.end()),
              ElementsAre("CloseRequest", "OpenRequest", "CloseConnection", "CloseSession"));
}

// Connect fails on every call; both messages carry its error, the upload session is still closed,
// and no request is opened.
TEST_F(SampleUploadTest, ConnectFailureClosesTheSession) {
  Archive(100);
  http_.Fail("Connect", platform::kErrorWinHttpCannotConnect);
  EXPECT_FALSE(Send());
  EXPECT_THAT(LoggedMessages(), ElementsAreArray(DirectMessages(
                                    {"Unable to open http connection, 0x2efd", Failed("0x2efd")})));
  EXPECT_EQ(http_.CallNames().back(), "CloseSession");
  EXPECT_EQ(http_.Count("OpenRequest"), 0);
}

// With no status queue the fake answers 200, which counts as success.
TEST_F(SampleUploadTest, HandlesCloseRequestConnectionSession) {
  Archive(100);
  EXPECT_TRUE(Send());
  const std::vector<std::string> names = http_.CallNames();
  EXPECT_THAT(std::vector<std::string>(names.end() - 3, names.end()),
              ElementsAre("CloseRequest", "CloseConnection", "CloseSession"));
}

// 52428800 bytes are exactly 200 chunks of 262144, so there is no short last chunk.
TEST_F(SampleUploadTest, ExactlyTheLimitIsSentInWholeChunks) {
  Archive(52428800);
  EXPECT_TRUE(Send());
  EXPECT_EQ(http_.Count("WriteData"), 200);
  EXPECT_THAT(http_.bodies, ElementsAre(archiveBytes_));
  const std::vector<std::string> messages = LoggedMessages();
  // One percentage per chunk, rising (the first chunk's is 0, rounded down), ending at 100.
  int last = -1;
  int logged = 0;
  for (const std::string& message : messages) {
    int percent = 0;
    // Lines that are not percentages are skipped.
    if (std::sscanf(message.c_str(), "Upload status %d %%", &percent) != 1) continue;
    EXPECT_GE(percent, last);
    last = percent;
    ++logged;
  }
  EXPECT_EQ(logged, 200);
  EXPECT_EQ(last, 100);
  EXPECT_EQ(messages.back(), Done());
}

TEST_F(SampleUploadTest, OneByteOverTheLimitIsRefusedWithoutContactingAnyone) {
  Archive(52428801);
  // The size is checked after the URL is split and before any session is opened.
  EXPECT_FALSE(Send());
  EXPECT_THAT(
      LoggedMessages(),
      ElementsAre("Uploading file " + path_,
                  "Zip file size is more than permissible upload limit, aborting file upload"));
  EXPECT_THAT(http_.calls, ElementsAre("CrackUrl(" + kUrl + ")"));  // parsing only
}

struct ChunkCase {
  std::size_t size;
  std::vector<std::string> statuses;
  std::vector<std::string> writes;
};

class UploadChunkTest : public SampleUploadTest, public testing::WithParamInterface<ChunkCase> {};

// Chunks hold 262144 bytes; after each one the log shows bytes sent times 100 over the size,
// rounded down.
TEST_P(UploadChunkTest, LogsEveryChunkRoundedDown) {
  const ChunkCase& c = GetParam();
  Archive(c.size);
  EXPECT_TRUE(Send());
  EXPECT_THAT(LoggedMessages(),
              ElementsAreArray(DirectMessages(Concat(Concat({Sent()}, c.statuses), {Done()}))));
  std::vector<std::string> writes;
  for (const std::string& call : http_.calls) {
    if (call.rfind("WriteData(", 0) == 0) writes.push_back(call);
  }
  EXPECT_THAT(writes, ElementsAreArray(c.writes));
  EXPECT_THAT(http_.bodies, ElementsAre(archiveBytes_));
}

// For 262145 bytes the first chunk logs 262144 * 100 / 262145 = 99.9996, so 99, then a one-byte
// chunk and 100; 786432 bytes make three full chunks, logging 33, 66 and 100.
INSTANTIATE_TEST_SUITE_P(
    Sizes, UploadChunkTest,
    testing::Values(ChunkCase{1, {"Upload status 100 %"}, {"WriteData(1)"}},
                    ChunkCase{262143, {"Upload status 100 %"}, {"WriteData(262143)"}},
                    ChunkCase{262144, {"Upload status 100 %"}, {"WriteData(262144)"}},
                    ChunkCase{262145,
                              {"Upload status 99 %", "Upload status 100 %"},
                              {"WriteData(262144)", "WriteData(1)"}},
                    ChunkCase{786432,
                              {"Upload status 33 %", "Upload status 66 %", "Upload status 100 %"},
                              {"WriteData(262144)", "WriteData(262144)", "WriteData(262144)"}}));

// A zero-byte archive is refused as unreadable after the URL split, before any session.
TEST_F(SampleUploadTest, EmptyArchiveIsNotRead) {
  Archive(0);
  EXPECT_FALSE(Send());
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Uploading file " + path_, "Failed to read file " + path_));
  EXPECT_THAT(http_.calls, ElementsAre("CrackUrl(" + kUrl + ")"));
}

// A missing file gets the same message as an empty one.
TEST_F(SampleUploadTest, MissingArchiveIsNotRead) {
  path_ = dir_.Child("missing.zip");
  EXPECT_FALSE(Send());
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Uploading file " + path_, "Failed to read file " + path_));
}

// A folder path is refused the same way.
TEST_F(SampleUploadTest, FolderInsteadOfArchiveIsNotRead) {
  path_ = dir_.path().string();
  EXPECT_FALSE(Send());
  EXPECT_THAT(LoggedMessages(),
              ElementsAre("Uploading file " + path_, "Failed to read file " + path_));
}

TEST_F(SampleUploadTest, UrlThatCannotBeSplitReadsAndSendsNothing) {
  path_ = dir_.Child("missing.zip");  // would give its own message if it were read
  // CrackUrl fails first, so the archive is never read, and the failure carries CrackUrl's error.
  http_.Fail("CrackUrl", platform::kErrorWinHttpInvalidUrl);
  EXPECT_FALSE(Send());
  EXPECT_THAT(LoggedMessages(), ElementsAre("Uploading file " + path_, Failed("0x2ee5")));
  EXPECT_THAT(http_.calls, ElementsAre("CrackUrl(" + kUrl + ")"));
}

// An http URL is split and then refused before the archive is read or a session opened; the
// failure logs its own error code.
TEST_F(SampleUploadTest, PlainHttpUrlIsRefused) {
  Archive(10);
  EXPECT_FALSE(upload::SendFileToEndpoint(http_, {}, "http://backend.test/norvane_pickwell", path_,
                                          kUser, kPassword));
  EXPECT_THAT(LoggedMessages(), ElementsAre("Uploading file " + path_, Failed("0x2ee6")));
  EXPECT_EQ(http_.calls.size(), 1u);
}

// TLS follows the https scheme, not port 443: on port 8443 the request is still opened secure.
TEST_F(SampleUploadTest, PortOtherThan443IsStillTls) {
  Archive(10);
  EXPECT_TRUE(upload::SendFileToEndpoint(http_, {}, "https://127.0.0.1:8443/norvane_pickwell",
                                         path_, kUser, kPassword));
  EXPECT_THAT(http_.calls, testing::Contains("Connect(127.0.0.1,8443)"));
  EXPECT_THAT(http_.calls, testing::Contains("OpenRequest(PUT," + kObjectName + ",secure)"));
}

struct ObjectNameCase {
  std::string urlPath;
  std::string archivePath;
  std::string objectName;
};

class UploadObjectNameTest : public testing::TestWithParam<ObjectNameCase> {};

// Each case pairs a URL path and an archive path with the object name expected.
TEST_P(UploadObjectNameTest, KeepsTheBackslashBeforeTheFileName) {
  EXPECT_EQ(upload::UploadObjectName(GetParam().urlPath, GetParam().archivePath),
            GetParam().objectName);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UploadObjectNameTest,
    testing::Values(
        ObjectNameCase{
            "/norvane_pickwell",
            "C:\\ProgramData\\Brelmor\\Vaultlift\\Upload\\vlift_3F2A9C01B7E4_120826_031558.zip",
            "/norvane_pickwell\\vlift_3F2A9C01B7E4_120826_031558.zip"},
        ObjectNameCase{"/norvane_pickwell", "/var/lib/vaultlift/Upload/vlift_1.zip",
                       "/norvane_pickwell\\vlift_1.zip"},
        ObjectNameCase{"/norvane_pickwell", "\\\\?\\C:\\Upload\\a.zip", "/norvane_pickwell\\a.zip"},
        ObjectNameCase{"/", "C:\\Upload\\a.zip", "\\a.zip"},
        ObjectNameCase{"", "C:\\Upload\\a.zip", "\\a.zip"},
        ObjectNameCase{"/norvane_pickwell", "a.zip", "/norvane_pickwella.zip"},
        ObjectNameCase{"/ab", "C:\\a.zip", "/ab\\a.zip"}));

}  // namespace
