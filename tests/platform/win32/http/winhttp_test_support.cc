#include "winhttp_test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "trusted_root_certificate.h"

namespace http_test {
namespace {

constexpr std::size_t kPiece = 262144;

// The test CA is trusted before the first TLS handshake of the program: wine reads the Root
// store once per process, so a CA added later is not seen (nor one removed later forgotten).
class TrustedTestCa : public testing::Environment {
 public:
  void SetUp() override {
    if (!Servers()) return;
    ca_ = std::make_unique<TrustedRootCertificate>(Servers()->caFile.string());
    ASSERT_TRUE(ca_->Installed()) << ca_->Failure();
  }
  void TearDown() override {
    if (!ca_) return;
    const std::string der = ca_->Der();
    ca_.reset();
    EXPECT_FALSE(TrustedRootCertificate::InRootStore(der)) << "the test CA stayed trusted";
  }

 private:
  std::unique_ptr<TrustedRootCertificate> ca_;
};

[[maybe_unused]] testing::Environment* const trustedTestCa =
    testing::AddGlobalTestEnvironment(new TrustedTestCa);

}  // namespace

const std::optional<testing_support::TestServers>& Servers() {
  static const auto servers = testing_support::FixtureTestServers();
  return servers;
}

bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

Outcome Exchange(platform::HttpRequest& request, const std::string& body) {
  platform::Http& http = platform::SystemHttp();
  Outcome outcome;
  if (!request.Send(body.size())) {
    outcome.error = http.LastError();
    return outcome;
  }
  for (std::size_t offset = 0; offset < body.size();) {
    const std::size_t piece = std::min(kPiece, body.size() - offset);
    std::size_t written = 0;
    if (!request.WriteData(body.data() + offset, piece, written)) {
      outcome.error = http.LastError();
      return outcome;
    }
    if (written != piece) return outcome;
    offset += piece;
  }
  if (!request.ReceiveResponse() || !request.QueryStatusCode(outcome.status)) {
    outcome.error = http.LastError();
    return outcome;
  }
  outcome.sent = true;
  return outcome;
}

Connected ConnectTo(int port, const std::string& proxy) {
  platform::Http& http = platform::SystemHttp();
  Connected connected;
  connected.session = http.OpenSession(
      kAgent,
      proxy.empty() ? platform::HttpAccess::kDefaultProxy : platform::HttpAccess::kNamedProxy,
      proxy, false);
  if (connected.session) {
    connected.connection =
        connected.session->Connect("localhost", static_cast<std::uint16_t>(port));
  }
  return connected;
}

std::string PatternBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    body[i] = static_cast<char>((i * 131 + i / kPiece * 7) & 0xff);
  }
  return body;
}

}  // namespace http_test
