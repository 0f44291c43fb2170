// The local collection backend checked from outside with independent tools: curl for the
// requests, sha256sum for the stored bytes, openssl for the certificates.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/backend_folder.h"
#include "support/host_tools.h"
#include "support/posix/local_backend.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace testing_support {
namespace {

// In source the backslash is escaped once, so the string holds a single backslash between the
// endpoint path and the archive name.
const char kObjectName[] = "/norvane_pickwell\\vlift_3F2A9C01B7E4_120826_031558.zip";

// Filled from the files curl writes; a field keeps its default when curl wrote nothing for it.
struct CurlOutcome {
  int exitCode = -1;
  int httpCode = 0;     // the final status, 0 when none came
  int connectCode = 0;  // a proxy's answer to CONNECT, 0 when none
  std::string headers;  // the response headers of every answer, as received
  std::string body;
};

// Runs curl with `arguments` (already quoted words), bounded in time.
CurlOutcome RunCurl(const std::string& arguments) {
  // A fresh folder per call, so no earlier call's files can be read; it is removed on return,
  // after the reads.
  TempDir dir;
  // -w prints both codes on stdout, e.g. "201 000" for a request without a proxy; body and headers
  // go to their own files.
  const std::string command =
      "curl -sS --max-time 30 -o " + ShellQuote(dir.Child("body")) + " -D " +
      ShellQuote(dir.Child("headers")) + " -w '%{http_code} %{http_connect}' " + arguments + " >" +
      ShellQuote(dir.Child("codes")) + " 2>" + ShellQuote(dir.Child("errors"));
  CurlOutcome outcome;
  const int status = std::system(command.c_str());
  // A curl ended by a signal gives -1.
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto codes = ReadFileBytes(dir.path() / "codes");
  // A missing codes file leaves both codes at 0, and %d reads "000" as 0.
  std::sscanf(codes.c_str(), "%d %d", &outcome.httpCode, &outcome.connectCode);
  outcome.headers = ReadFileBytes(dir.path() / "headers");
  outcome.body = ReadFileBytes(dir.path() / "body");
  return outcome;
}

std::string CaOption(const LocalBackend& backend) {
  return "--cacert " + ShellQuote(backend.CaFile().string());
}

// user:password is quoted as one shell word, so an empty password still reaches curl as "user:".
std::string CredentialsOption(const std::string& user, const std::string& password) {
  return "-u " + ShellQuote(user + ":" + password);
}

std::string GoodCredentials(const LocalBackend& backend) {
  return CredentialsOption(backend.options().user, backend.options().password);
}

// The object URL as the uploader forms it: the endpoint, a backslash, the archive's name.
std::string ObjectUrl(const LocalBackend& backend) {
  // kObjectName starts with '/', so it follows the port directly.
  return ShellQuote("https://localhost:" + std::to_string(backend.folder().HttpsPort()) +
                    kObjectName);
}

class BackendTest : public testing::Test {
 protected:
  // backend_ is constructed, and waited for, before SetUp runs, even on a host without curl.
  void SetUp() override {
    SKIP_WITHOUT_HOST_TOOL("curl");
    ASSERT_TRUE(backend_.ok()) << backend_.Log();
    // 300001 = 3 × 100000 + 1: well above the 768 bytes in which every value appears, and it ends
    // on a partial group of three.
    body_ = MixedBytes(300001);
    WriteFileBytes(dir_.path() / "archive.zip", body_);
  }

  // -T makes curl send a PUT with the file as its body.
  std::string UploadOption() const { return "-T " + ShellQuote(dir_.Child("archive.zip")); }

  // Each test gets a fresh fixture, so every journal starts empty; dir_ is destroyed before
  // backend_.
  LocalBackend backend_;
  TempDir dir_;
  std::string body_;
};

TEST_F(BackendTest, PutWithGoodCredentialsStoresTheBodyByteForByte) {
  const auto outcome =
      RunCurl(CaOption(backend_) + " " + GoodCredentials(backend_) +
              " -H 'User-Agent: Pickwell/2.0' " + UploadOption() + " " + ObjectUrl(backend_));
  // Asserted, because after a failed curl the journal checks below would only add noise.
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.httpCode, 201);

  const auto journal = backend_.folder().Journal();
  // One request gives exactly one journal line.
  ASSERT_EQ(journal.size(), 1u);
  const auto& request = journal[0];
  EXPECT_EQ(request.sequence, 1);
  EXPECT_EQ(request.listener, "https");
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.target, kObjectName);
  EXPECT_EQ(request.size, body_.size());
  // The expected hash is computed here; the journal holds the backend's hash of the bytes it read.
  EXPECT_EQ(request.sha256, Sha256HexForTest(body_));
  EXPECT_EQ(request.user, backend_.options().user);
  EXPECT_EQ(request.credentials, "good");
  EXPECT_EQ(request.status, 201);
  EXPECT_EQ(request.userAgent, "Pickwell/2.0");
  // curl sends Content-Length for a regular file; the chunked test forces the other framing.
  EXPECT_EQ(request.framing, "content-length");
  ASSERT_FALSE(request.stored.empty());
  // EXPECT_EQ would print both 300001-byte strings on a mismatch; the boolean form keeps the
  // failure short.
  EXPECT_TRUE(backend_.folder().StoredBody(request) == body_);

  // sha256sum, not our code, compares the stored file with what was sent.
  const auto stored = backend_.folder().path() / "received" / request.stored;
  // Both sides go through sha256sum on stdin, so both output lines end alike and the whole lines
  // can be compared.
  EXPECT_TRUE(RunHostCommand("test \"$(sha256sum < " + ShellQuote(stored.string()) +
                             ")\" = \"$(sha256sum < " + ShellQuote(dir_.Child("archive.zip")) +
                             ")\""));
  // cut keeps only the hex digest, which must equal the journal's text.
  EXPECT_TRUE(RunHostCommand("test \"$(sha256sum < " + ShellQuote(stored.string()) +
                             " | cut -d' ' -f1)\" = " + request.sha256));
}

// A client may send the absolute form of the target (wine's WinHTTP does, inside a proxy
// tunnel); it names the same object.
TEST_F(BackendTest, PutWithAnAbsoluteFormTargetIsStoredToo) {
  const std::string absolute =
      "https://localhost:" + std::to_string(backend_.folder().HttpsPort()) + kObjectName;
  // --request-target puts the absolute form on the request line while curl still connects to the
  // host and port of ObjectUrl.
  const auto outcome =
      RunCurl(CaOption(backend_) + " " + GoodCredentials(backend_) + " " + UploadOption() +
              " --request-target " + ShellQuote(absolute) + " " + ObjectUrl(backend_));
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.httpCode, 201);
  const auto journal = backend_.folder().Journal();
  ASSERT_EQ(journal.size(), 1u);
  // The journal keeps the target exactly as it was sent.
  EXPECT_EQ(journal[0].target, absolute);
  EXPECT_EQ(journal[0].status, 201);
  ASSERT_FALSE(journal[0].stored.empty());
  // The stored name ends with '-' and the archive name after the backslash, even though the target
  // was in absolute form.
  EXPECT_TRUE(journal[0].stored.ends_with("-vlift_3F2A9C01B7E4_120826_031558.zip"))
      << journal[0].stored;
  EXPECT_TRUE(backend_.folder().StoredBody(journal[0]) == body_);
}

TEST_F(BackendTest, ChunkedBodyIsStoredAndRecordedAsChunked) {
  const auto outcome =
      RunCurl(CaOption(backend_) + " " + GoodCredentials(backend_) +
              " -H 'Transfer-Encoding: chunked' " + UploadOption() + " " + ObjectUrl(backend_));
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.httpCode, 201);
  const auto journal = backend_.folder().Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].framing, "chunked");
  EXPECT_TRUE(backend_.folder().StoredBody(journal[0]) == body_);
}

TEST_F(BackendTest, HeadWithGoodCredentialsIsAnsweredWithoutStoring) {
  const auto outcome =
      RunCurl(CaOption(backend_) + " " + GoodCredentials(backend_) + " -I " + ObjectUrl(backend_));
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.httpCode, 200);
  const auto journal = backend_.folder().Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].method, "HEAD");
  EXPECT_EQ(journal[0].target, kObjectName);
  EXPECT_EQ(journal[0].status, 200);
  // An empty stored name means no file was written.
  EXPECT_EQ(journal[0].stored, "");
}

// A null user or password falls back to the backend's own; an empty journalUser expects that no
// user was logged.
struct RefusedCredentialsCase {
  const char* name;
  bool sendCredentials;
  const char* user;  // nullptr: the backend's own
  const char* password;
  const char* journalUser;  // nullptr: the backend's own
  const char* verdict;
};

TEST_F(BackendTest, MissingOrWrongCredentialsGet401AndNothingIsStored) {
  // In "none" the user and password are never sent, because sendCredentials is false.
  const RefusedCredentialsCase cases[] = {
      {"none", false, nullptr, nullptr, "", "none"},
      {"wrong password", true, nullptr, "wrong-pw", nullptr, "bad"},
      {"wrong user", true, "someone_else", nullptr, "someone_else", "bad"},
      {"empty password", true, nullptr, "", nullptr, "bad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The journal length before this round, so JournalSince returns only this round's line.
    const auto mark = backend_.folder().Journal().size();
    // "wrong user" sends someone_else with the right password, so only the name differs.
    const std::string user = c.user ? c.user : backend_.options().user;
    const std::string password = c.password ? c.password : backend_.options().password;
    const auto outcome =
        RunCurl(CaOption(backend_) + " " +
                (c.sendCredentials ? CredentialsOption(user, password) + " " : std::string()) +
                UploadOption() + " " + ObjectUrl(backend_));
    // Without --fail, curl exits 0 on a 401 too.
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.httpCode, 401);
    // Each refusal must offer Basic so the client can retry with credentials.
    EXPECT_NE(outcome.headers.find("WWW-Authenticate: Basic realm="), std::string::npos)
        << outcome.headers;
    const auto journal = backend_.folder().JournalSince(mark);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].status, 401);
    EXPECT_EQ(journal[0].credentials, c.verdict);
    EXPECT_EQ(journal[0].user, c.journalUser ? c.journalUser : backend_.options().user);
    EXPECT_EQ(journal[0].size, body_.size());  // the body was read before the answer
    EXPECT_EQ(journal[0].stored, "");
  }
  std::error_code ignored;
  // is_empty yields false on an error, so an unreadable received folder fails the test too.
  EXPECT_TRUE(std::filesystem::is_empty(backend_.folder().path() / "received", ignored));
}

// "/norvane_pickwellx" shows that only the exact first segment is accepted, not every path
// starting with it.
TEST_F(BackendTest, OtherPathsAndMethodsAreRefused) {
  struct Case {
    const char* arguments;
    const char* path;
    int status;
  } cases[] = {
      {"-T", "/elsewhere\\a.zip", 404},
      {"-T", "/norvane_pickwellx\\a.zip", 404},
      {"-X DELETE", kObjectName, 405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The cases use only -T and -X DELETE; the text merely chooses between them.
    const std::string body = std::string(c.arguments) == "-T"
                                 ? " -T " + ShellQuote(dir_.Child("archive.zip"))
                                 : " -X DELETE";
    const auto outcome = RunCurl(
        CaOption(backend_) + " " + GoodCredentials(backend_) + body + " " +
        ShellQuote("https://localhost:" + std::to_string(backend_.folder().HttpsPort()) + c.path));
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.httpCode, c.status);
  }
  // None of the refusals stored a file.
  for (const auto& request : backend_.folder().Journal()) EXPECT_EQ(request.stored, "");
}

TEST_F(BackendTest, ScriptedAnswersComeOnePerRequestInOrder) {
  // Each non-comment line answers one request in order; the comment consumes none, so nine
  // requests meet eight scripted answers and then the normal behaviour.
  backend_.folder().SetScript({"401 Negotiate NTLM Basic", "# a comment line is skipped", "500",
                               "301 https://localhost:1/elsewhere", "407 Basic", "401",
                               "401 Bearer", "201", "not-a-status"});
  // "401 Negotiate NTLM Basic" yields one WWW-Authenticate header per scheme, in the listed order.
  struct Expected {
    int status;
    const char* header;  // a header the answer must carry, or nullptr
  } expected[] = {
      {401, "WWW-Authenticate: Negotiate\r\nWWW-Authenticate: NTLM\r\nWWW-Authenticate: Basic"},
      {500, nullptr},
      {301, "Location: https://localhost:1/elsewhere"},
      {407, "Proxy-Authenticate: Basic realm="},
      {401, nullptr},
      {401, "WWW-Authenticate: Bearer"},
      {201, nullptr},
      {500, nullptr},  // a line the backend cannot read answers 500
      {201, nullptr},  // the script is used up: the normal behaviour again
  };
  // The same upload every time, so only the script changes the answer.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const auto outcome = RunCurl(CaOption(backend_) + " " + GoodCredentials(backend_) + " " +
                                 UploadOption() + " " + ObjectUrl(backend_));
    // curl is not told to follow redirects, so the 301 also ends with exit 0.
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.httpCode, expected[i].status);
    if (expected[i].header) {
      EXPECT_NE(outcome.headers.find(expected[i].header), std::string::npos) << outcome.headers;
    }
  }
  // The bare 401 offers no scheme at all.
  EXPECT_TRUE(backend_.folder().RemainingScript().empty());

  const auto journal = backend_.folder().Journal();
  // Every answer, scripted or not, produced one journal line.
  ASSERT_EQ(journal.size(), std::size(expected));
  for (std::size_t i = 0; i < journal.size(); ++i) {
    SCOPED_TRACE(i);
    // Sequence numbers start at 1 and follow the request order.
    EXPECT_EQ(journal[i].sequence, static_cast<int>(i + 1));
    EXPECT_EQ(journal[i].status, expected[i].status);
    EXPECT_EQ(journal[i].target, kObjectName);
    // The body is read and hashed even when the scripted answer refuses it.
    EXPECT_EQ(journal[i].sha256, Sha256HexForTest(body_));
    // A scripted success stores the body like a normal one; nothing else is stored.
    EXPECT_EQ(journal[i].stored.empty(), expected[i].status != 201);
  }
}

TEST_F(BackendTest, ScriptedChallengeWithoutSchemesSendsNoChallengeHeader) {
  backend_.folder().SetScript({"401"});
  const auto outcome = RunCurl(CaOption(backend_) + " " + GoodCredentials(backend_) + " " +
                               UploadOption() + " " + ObjectUrl(backend_));
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.httpCode, 401);
  // The header name itself is absent, so not even an empty challenge is sent.
  EXPECT_EQ(outcome.headers.find("WWW-Authenticate"), std::string::npos) << outcome.headers;
}

TEST_F(BackendTest, DefaultLineChecksCredentialsForThatRequest) {
  backend_.folder().SetScript({"default", "201"});
  // Without credentials: "default" refuses, the scripted 201 that follows does not check.
  const auto first = RunCurl(CaOption(backend_) + " " + UploadOption() + " " + ObjectUrl(backend_));
  const auto second =
      RunCurl(CaOption(backend_) + " " + UploadOption() + " " + ObjectUrl(backend_));
  // Neither call sends -u, so only the script lines explain the different answers.
  EXPECT_EQ(first.httpCode, 401);
  EXPECT_EQ(second.httpCode, 201);
}

TEST_F(BackendTest, StalledAnswerLetsTheClientTimeOutWhileOthersAreServed) {
  // Holds this request's answer past curl's 2-second limit, so curl gives up with exit 28.
  backend_.folder().SetScript({"stall 20"});
  // Without "Expect: 100-continue", so that no interim answer comes either.
  const auto stalled =
      RunCurl("--max-time 2 -H 'Expect:' " + CaOption(backend_) + " " + GoodCredentials(backend_) +
              " " + UploadOption() + " " + ObjectUrl(backend_));
  EXPECT_EQ(stalled.exitCode, 28);  // curl's "operation timed out"
  // No status line came before the timeout, so %{http_code} stays 000.
  EXPECT_EQ(stalled.httpCode, 0);
  // The stalled answer holds one of the backend's threads, not the others.
  const auto next = RunCurl(CaOption(backend_) + " " + GoodCredentials(backend_) + " " +
                            UploadOption() + " " + ObjectUrl(backend_));
  // Served while the stalled request is still being held.
  EXPECT_EQ(next.httpCode, 201);
  // The backend stops without waiting for the stall to end (its destructor would kill it
  // after 5 s otherwise; the stalled request never gets a journal line then).
}

TEST(ResponseScriptLineTest, BadLinesAreAnswered500) {
  SKIP_WITHOUT_HOST_TOOL("curl");
  LocalBackend backend;
  ASSERT_TRUE(backend.ok()) << backend.Log();
  // Each line is malformed in its own way: stall with 0, 301 or no number, a status with extra
  // text, a 301 without a target, a number that is no status, plain text, and default with an
  // argument.
  const char* lines[] = {"stall 0", "stall 301", "stall", "200 extra",
                         "301",     "1000",      "abc",   "default x"};
  std::vector<std::string> script(std::begin(lines), std::end(lines));
  backend.folder().SetScript(script);
  // -I sends HEAD, one request per bad line in script order.
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const auto outcome =
        RunCurl(CaOption(backend) + " " + GoodCredentials(backend) + " -I " + ObjectUrl(backend));
    EXPECT_EQ(outcome.httpCode, 500);
  }
  // The backend's log records each 500 it gave for a bad line.
  EXPECT_NE(backend.Log().find("answering 500"), std::string::npos) << backend.Log();
}

// Sends raw request bytes over TLS with Python's ssl module, then ends its sending side and
// reads the answer: argv 1 port, 2 CA file, 3 the request with "\\r\\n" escapes.
constexpr char kRawTlsClient[] = R"(
import socket, ssl, sys
context = ssl.create_default_context(cafile=sys.argv[2])
raw = sys.argv[3].encode().decode("unicode_escape").encode("latin-1")
with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=20) as plain:
    with context.wrap_socket(plain, server_hostname="localhost") as tls:
        tls.sendall(raw)
        tls.shutdown(socket.SHUT_WR)  # the body ends here, whatever Content-Length said
        tls.recv(4096)
)";

TEST_F(BackendTest, RequestsTheServerRefusesBeforeAnyHandlerAreJournaledToo) {
  SKIP_WITHOUT_HOST_TOOL("python3");
  // The first request promises 1000 body bytes, sends 10 and then ends its side: 400 with size 10.
  // The second declares 999999999999 bytes: 413 with nothing read.
  struct Case {
    const char* request;
    const char* target;
    std::uint64_t size;  // body bytes read before the refusal
    int status;
  } cases[] = {
      {"PUT /norvane_pickwell\\\\cut.zip HTTP/1.1\\r\\nHost: localhost\\r\\n"
       "Content-Length: 1000\\r\\n\\r\\n0123456789",
       "/norvane_pickwell\\cut.zip", 10, 400},
      {"PUT /norvane_pickwell\\\\huge.zip HTTP/1.1\\r\\nHost: localhost\\r\\n"
       "Content-Length: 999999999999\\r\\n\\r\\n",
       "/norvane_pickwell\\huge.zip", 0, 413},
  };
  // "\\\\" in source reaches Python as two backslashes, and unicode_escape turns them into one,
  // matching the one-backslash target.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto mark = backend_.folder().Journal().size();
    // The script's exit status is ignored; only the journal decides.
    RunHostCommand("python3 -c " + ShellQuote(kRawTlsClient) + " " +
                   std::to_string(backend_.folder().HttpsPort()) + " " +
                   ShellQuote(backend_.CaFile().string()) + " " + ShellQuote(c.request) +
                   " >/dev/null 2>&1");
    const auto journal = backend_.folder().JournalSince(mark);
    // The request is journaled even though it was refused before any handler ran.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].method, "PUT");
    EXPECT_EQ(journal[0].target, c.target);
    EXPECT_EQ(journal[0].size, c.size);
    EXPECT_EQ(journal[0].status, c.status);
    EXPECT_EQ(journal[0].stored, "");
  }
}

TEST_F(BackendTest, PlainHttpServesTheFilesGivenToIt) {
  const std::string pac = "function FindProxyForURL(url, host) { return \"DIRECT\"; }\n";
  backend_.folder().ServeFile("proxy.pac", pac);
  // FileUrl points at the plain HTTP listener, so no --cacert is needed.
  const auto served = RunCurl(ShellQuote(backend_.folder().FileUrl("proxy.pac")));
  ASSERT_EQ(served.exitCode, 0);
  EXPECT_EQ(served.httpCode, 200);
  EXPECT_EQ(served.body, pac);
  const auto missing = RunCurl(ShellQuote(backend_.folder().FileUrl("missing.pac")));
  EXPECT_EQ(missing.httpCode, 404);

  const auto journal = backend_.folder().Journal();
  // Both the served and the missing file are journaled, in order.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].listener, "http");
  EXPECT_EQ(journal[0].method, "GET");
  EXPECT_EQ(journal[0].target, "/proxy.pac");
  EXPECT_EQ(journal[0].status, 200);
  EXPECT_EQ(journal[1].status, 404);
}

TEST_F(BackendTest, SilentPortNeverAnswers) {
  // Only a positive port is tried.
  ASSERT_GT(backend_.folder().SilentPort(), 0);
  const auto outcome = RunCurl(
      "--max-time 2 " +
      ShellQuote("http://127.0.0.1:" + std::to_string(backend_.folder().SilentPort()) + "/"));
  // Exit 28: no answer came within 2 seconds.
  EXPECT_EQ(outcome.exitCode, 28);  // curl's "operation timed out"
  EXPECT_EQ(outcome.httpCode, 0);
}

TEST_F(BackendTest, OlderTlsVersionsAreRefused) {
  SKIP_WITHOUT_HOST_TOOL("openssl");
  // The client side allows everything (security level 0) so that only the server can refuse.
  const std::string connect =
      "openssl s_client -connect 127.0.0.1:" + std::to_string(backend_.folder().HttpsPort()) +
      " -cipher DEFAULT@SECLEVEL=0 </dev/null >/dev/null 2>&1";
  // -tls1_1 and -tls1 restrict the client to that single version, so a success would mean the
  // server accepted it.
  EXPECT_FALSE(RunHostCommand(connect + " -tls1_1"));
  EXPECT_FALSE(RunHostCommand(connect + " -tls1"));
  // s_client exits 0 once the handshake completes, so both newer versions must still connect.
  EXPECT_TRUE(RunHostCommand(connect + " -tls1_2"));
  EXPECT_TRUE(RunHostCommand(connect + " -tls1_3"));
}

TEST(BackendIpv6Test, ListensOnLoopbackSixWhenAsked) {
  SKIP_WITHOUT_HOST_TOOL("curl");
  LocalBackendOptions options;
  options.ipv6 = true;
  LocalBackend backend(options);
  ASSERT_TRUE(backend.ok()) << backend.Log();
  std::error_code ignored;
  // A missing https-port-ipv6 file is taken to mean that ::1 is unavailable on this host.
  if (!std::filesystem::exists(backend.folder().path() / "https-port-ipv6", ignored)) {
    GTEST_SKIP() << "::1 not available here";
  }
  // The ::1 listener shares the HTTPS port of the IPv4 one.
  const auto outcome = RunCurl(
      CaOption(backend) + " " + GoodCredentials(backend) + " -I " +
      ShellQuote("https://[::1]:" + std::to_string(backend.folder().HttpsPort()) + kObjectName));
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.httpCode, 200);
}

// The certificates: the trusted one verifies; the others are refused by an independent client.
TEST(TestCertificatesTest, TrustedServerCertificateVerifiesForLocalhost) {
  SKIP_WITHOUT_HOST_TOOL("openssl");
  const auto& certs = TestCertificateFolder();
  ASSERT_FALSE(certs.empty());
  // Only the exit status counts; openssl's output is discarded.
  const auto verify = [&](const std::string& name, const std::string& extra) {
    return RunHostCommand("openssl verify -CAfile " + ShellQuote((certs / "ca.pem").string()) +
                          " " + extra + " " + ShellQuote((certs / (name + ".pem")).string()) +
                          " >/dev/null 2>&1");
  };
  EXPECT_TRUE(verify("server", "-verify_hostname localhost"));
  EXPECT_TRUE(verify("server", "-verify_ip 127.0.0.1"));
  // The trusted certificate still fails for a name it does not carry.
  EXPECT_FALSE(verify("server", "-verify_hostname example.invalid"));
  EXPECT_FALSE(verify("expired", ""));
  // other-server fails with no name check at all, because its CA is not the test CA.
  EXPECT_FALSE(verify("other-server", ""));
  EXPECT_FALSE(verify("wrong-host", "-verify_hostname localhost"));
  // wrong-host verifies for its own name, so only the name makes it fail for localhost.
  EXPECT_TRUE(verify("wrong-host", "-verify_hostname wrong-host.invalid"));
  // The expired one is refused for its dates only: without the time check it verifies.
  EXPECT_TRUE(verify("expired", "-no_check_time -verify_hostname localhost"));
}

struct CertificateCase {
  const char* certificate;
  // Any exit other than the expected one fails the case, 35 for a failed handshake included.
  int curlExit;  // 0: accepted; 60: curl's "peer certificate cannot be authenticated"
};

class ServedCertificateTest : public testing::TestWithParam<CertificateCase> {};

TEST_P(ServedCertificateTest, CurlTrustingOnlyTheTestCaAcceptsOnlyTheGoodCertificate) {
  SKIP_WITHOUT_HOST_TOOL("curl");
  LocalBackendOptions options;
  options.certificate = GetParam().certificate;
  // Each parameter gets a fresh backend presenting that certificate.
  LocalBackend backend(options);
  ASSERT_TRUE(backend.ok()) << backend.Log();
  const auto outcome =
      RunCurl(CaOption(backend) + " " + GoodCredentials(backend) + " -I " + ObjectUrl(backend));
  EXPECT_EQ(outcome.exitCode, GetParam().curlExit);
  // A refused certificate means no request reached the backend.
  EXPECT_EQ(backend.folder().Journal().size(), GetParam().curlExit == 0 ? 1u : 0u);
}

// Four instances, each with its own backend, folder and journal.
INSTANTIATE_TEST_SUITE_P(Certificates, ServedCertificateTest,
                         testing::Values(CertificateCase{"server", 0},
                                         CertificateCase{"expired", 60},
                                         CertificateCase{"other-server", 60},
                                         CertificateCase{"wrong-host", 60}));

// tinyproxy in front of the backend: CONNECT passes, with and without proxy credentials.
class ProxyTest : public BackendTest {};

TEST_F(ProxyTest, OpenProxyTunnelsToTheBackend) {
  // The backend's port must be listed, because otherwise tinyproxy allows CONNECT only to 443.
  LocalProxy proxy(LocalProxyOptions{"", "", {backend_.folder().HttpsPort()}});
  ASSERT_TRUE(proxy.ok()) << proxy.Log();
  const auto outcome = RunCurl(CaOption(backend_) + " " + GoodCredentials(backend_) + " -x " +
                               ShellQuote("http://127.0.0.1:" + std::to_string(proxy.port())) +
                               " " + UploadOption() + " " + ObjectUrl(backend_));
  ASSERT_EQ(outcome.exitCode, 0) << proxy.Log();
  // connectCode is the proxy's answer to CONNECT; httpCode is the backend's answer inside the
  // tunnel.
  EXPECT_EQ(outcome.connectCode, 200);
  EXPECT_EQ(outcome.httpCode, 201);
  const auto journal = backend_.folder().Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].target, kObjectName);
  EXPECT_TRUE(backend_.folder().StoredBody(journal[0]) == body_);
}

TEST_F(ProxyTest, AuthenticatingProxyAnswers407UntilItGetsItsCredentials) {
  LocalProxy proxy(LocalProxyOptions{"proxy_user", "proxy_pw", {backend_.folder().HttpsPort()}});
  ASSERT_TRUE(proxy.ok()) << proxy.Log();
  const std::string via = " -x " + ShellQuote("http://127.0.0.1:" + std::to_string(proxy.port()));
  const auto refused = RunCurl(CaOption(backend_) + " " + GoodCredentials(backend_) + via + " -I " +
                               ObjectUrl(backend_));
  // A 407 to CONNECT, with no proxy credentials to retry with, makes curl fail.
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_EQ(refused.connectCode, 407);
  EXPECT_NE(refused.headers.find("Proxy-Authenticate: Basic"), std::string::npos)
      << refused.headers;
  // Nothing got past the proxy, so the backend's journal stays empty.
  EXPECT_TRUE(backend_.folder().Journal().empty());

  const auto wrong = RunCurl(CaOption(backend_) + " " + GoodCredentials(backend_) + via +
                             " -U proxy_user:nope -I " + ObjectUrl(backend_));
  // tinyproxy 1.11 answers wrong proxy credentials with "401 Unauthorized" and a WWW-Authenticate
  // header, not with a second 407: proxy tests that send wrong credentials meet that answer.
  EXPECT_NE(wrong.exitCode, 0);
  EXPECT_EQ(wrong.connectCode, 401);
  EXPECT_TRUE(backend_.folder().Journal().empty());

  const auto accepted = RunCurl(CaOption(backend_) + " " + GoodCredentials(backend_) + via +
                                " -U proxy_user:proxy_pw -I " + ObjectUrl(backend_));
  ASSERT_EQ(accepted.exitCode, 0) << proxy.Log();
  // With the right credentials the tunnel opens and the HEAD reaches the backend.
  EXPECT_EQ(accepted.connectCode, 200);
  EXPECT_EQ(accepted.httpCode, 200);
  ASSERT_EQ(backend_.folder().Journal().size(), 1u);
  EXPECT_EQ(backend_.folder().Journal()[0].method, "HEAD");
}

TEST_F(ProxyTest, ProxyRefusesConnectToPortsNotAllowed) {
  LocalProxy proxy;  // only 443
  ASSERT_TRUE(proxy.ok()) << proxy.Log();
  const auto outcome = RunCurl(CaOption(backend_) + " " + GoodCredentials(backend_) + " -x " +
                               ShellQuote("http://127.0.0.1:" + std::to_string(proxy.port())) +
                               " -I " + ObjectUrl(backend_));
  EXPECT_NE(outcome.exitCode, 0);
  // tinyproxy refuses with 403 because the backend's port is not among its ConnectPort lines.
  EXPECT_EQ(outcome.connectCode, 403);
  EXPECT_TRUE(backend_.folder().Journal().empty());
}

}  // namespace
}  // namespace testing_support
