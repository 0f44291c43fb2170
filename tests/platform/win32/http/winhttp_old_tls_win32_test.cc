// The client speaks TLS 1.2 or later only: a server that offers TLS 1.1 at most is refused,
// although WinHTTP with its own defaults would talk to it (shown by a bare session first).
#include <windows.h>
// winhttp.h needs the declarations of windows.h first.
#include <gtest/gtest.h>
#include <winhttp.h>

#include <cstdlib>
#include <string>

#include "platform/http.h"
#include "platform/win32/winhttp_handle.h"
#include "support/temp_dir.h"
#include "winhttp_test_support.h"

namespace {

// The port of the TLS 1.1-only server the old-tls-server fixture started; 0 without it.
int OldTlsPort() {
  const char* portFile = std::getenv("VAULTLIFT_OLD_TLS_SERVER");
  if (portFile == nullptr) return 0;
  return std::atoi(testing_support::ReadFileBytes(testing_support::Utf8Path(portFile)).c_str());
}

// Status of a GET through a session with WinHTTP's defaults; 0 when it failed.
DWORD StatusWithWinHttpDefaults(int port) {
  using platform::win32::WinHttpHandle;
  const WinHttpHandle session(::WinHttpOpen(L"Pickwell/2.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  const WinHttpHandle connection(
      ::WinHttpConnect(session.get(), L"localhost", static_cast<INTERNET_PORT>(port), 0));
  const WinHttpHandle request(::WinHttpOpenRequest(connection.get(), L"GET", L"/", nullptr,
                                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                   WINHTTP_FLAG_SECURE));
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!request ||
      !::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !::WinHttpReceiveResponse(request.get(), nullptr) ||
      !::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return 0;
  }
  return status;
}

TEST(WinHttpOldTlsTest, ServerOfferingOnlyTls11IsRefused) {
  SKIP_WITHOUT_TEST_SERVERS(http_test::Servers());
  const int port = OldTlsPort();
  if (port == 0) GTEST_SKIP() << "no TLS 1.1 server (VAULTLIFT_OLD_TLS_SERVER unset)";
  // The server is there and trusted, and TLS 1.1 itself is not what stops a connection.
  ASSERT_EQ(StatusWithWinHttpDefaults(port), 200u);

  const auto connected = http_test::ConnectTo(port);
  ASSERT_TRUE(connected.connection);
  const auto request = connected.connection->OpenRequest("GET", "/", true);
  ASSERT_TRUE(request);
  const auto outcome = http_test::Exchange(*request, "");
  EXPECT_FALSE(outcome.sent);
  if (http_test::UnderWine()) {
    EXPECT_EQ(outcome.error, platform::kErrorWinHttpSecureChannelError);
  } else {
    EXPECT_NE(outcome.error, platform::kErrorSuccess);
  }
}

}  // namespace
