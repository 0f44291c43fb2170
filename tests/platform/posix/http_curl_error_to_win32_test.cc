/*
 * Checks how libcurl results and the HTTP client's own failure situations become WinHTTP-style
 * error codes: each listed CURLcode maps to its counterpart, every failing CURLcode below
 * CURL_LAST maps to something other than success, and each HttpSituation maps to a fixed code.
 */
#include <gtest/gtest.h>

#include "platform/http.h"
#include "platform/posix/curl_error_to_win32.h"

namespace {

using platform::posix::HttpSituation;
using platform::posix::Win32ErrorFromCurl;
using platform::posix::Win32ErrorFromSituation;

TEST(CurlErrorToWin32Test, LibcurlResultsReadAsWinHttpCodes) {
  const struct {
    CURLcode code;
    platform::Win32Error error;
  } cases[] = {
      {CURLE_OK, platform::kErrorSuccess},
      {CURLE_OPERATION_TIMEDOUT, platform::kErrorWinHttpTimeout},
      {CURLE_COULDNT_RESOLVE_HOST, platform::kErrorWinHttpNameNotResolved},
      {CURLE_COULDNT_RESOLVE_PROXY, platform::kErrorWinHttpNameNotResolved},
      {CURLE_COULDNT_CONNECT, platform::kErrorWinHttpCannotConnect},
      {CURLE_SEND_ERROR, platform::kErrorWinHttpConnectionError},
      {CURLE_RECV_ERROR, platform::kErrorWinHttpConnectionError},
      {CURLE_WEIRD_SERVER_REPLY, platform::kErrorWinHttpInvalidServerResponse},
      {CURLE_GOT_NOTHING, platform::kErrorWinHttpInvalidServerResponse},
      {CURLE_PEER_FAILED_VERIFICATION, platform::kErrorWinHttpSecureFailure},
      {CURLE_SSL_CACERT_BADFILE, platform::kErrorWinHttpSecureFailure},
      {CURLE_SSL_CONNECT_ERROR, platform::kErrorWinHttpSecureChannelError},
      {CURLE_SEND_FAIL_REWIND, platform::kErrorWinHttpResendRequest},
      {CURLE_UNSUPPORTED_PROTOCOL, platform::kErrorWinHttpUnrecognizedScheme},
      {CURLE_URL_MALFORMAT, platform::kErrorWinHttpInvalidUrl},
      {CURLE_OUT_OF_MEMORY, platform::kErrorNotEnoughMemory},
      // No WinHTTP counterpart: an internal error, never success.
      {CURLE_BAD_FUNCTION_ARGUMENT, platform::kErrorWinHttpInternalError},
  };
  for (const auto& c : cases) {
    // curl_easy_strerror gives libcurl's text for the code, so a failure names the result and not
    // only its number.
    SCOPED_TRACE(curl_easy_strerror(c.code));
    EXPECT_EQ(Win32ErrorFromCurl(c.code), c.error);
  }
}

TEST(CurlErrorToWin32Test, NoLibcurlFailureReadsAsSuccess) {
  // CURL_LAST is one past the last CURLcode of the libcurl in use, so the loop also covers codes
  // that the table above leaves out.
  for (int code = CURLE_OK + 1; code < CURL_LAST; ++code) {
    SCOPED_TRACE(code);
    EXPECT_NE(Win32ErrorFromCurl(static_cast<CURLcode>(code)), platform::kErrorSuccess);
  }
}

// kNotSecure reads as an unrecognized scheme, the same code that libcurl's unsupported protocol
// gives, while kUnsupportedScheme reads as not supported.
TEST(CurlErrorToWin32Test, TheClientsOwnFindingsReadAsWinHttpCodes) {
  const struct {
    HttpSituation situation;
    platform::Win32Error error;
  } cases[] = {
      {HttpSituation::kStalled, platform::kErrorWinHttpTimeout},
      {HttpSituation::kNoResponse, platform::kErrorWinHttpInvalidServerResponse},
      {HttpSituation::kWrongState, platform::kErrorWinHttpIncorrectHandleState},
      {HttpSituation::kNotSecure, platform::kErrorWinHttpUnrecognizedScheme},
      {HttpSituation::kUnsupportedScheme, platform::kErrorNotSupported},
      {HttpSituation::kBadParameter, platform::kErrorInvalidParameter},
      {HttpSituation::kMultiFailure, platform::kErrorWinHttpInternalError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Win32ErrorFromSituation(c.situation), c.error);
  }
}

}  // namespace
