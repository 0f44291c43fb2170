// The one place where libcurl's results, and the HTTP and TLS situations the client itself
// detects, become the WinHTTP error codes that both targets report.
#pragma once

#include <curl/curl.h>

#include "platform/win32_error.h"

namespace platform::posix {

// What the client finds on its own, beside a failed libcurl call.
enum class HttpSituation {
  kStalled,            // a send or receive made no progress for the stall time
  kNoResponse,         // the transfer ended without a status line
  kWrongState,         // a call out of order (data before Send, status before the response...)
  kNotSecure,          // a request without TLS: only https is spoken
  kUnsupportedScheme,  // credentials for a scheme libcurl cannot answer (Passport)
  kBadParameter,       // an argument that cannot be used (a header-breaking object name...)
  kMultiFailure,       // libcurl's multi interface refused a call
};

Win32Error Win32ErrorFromCurl(CURLcode code);
Win32Error Win32ErrorFromSituation(HttpSituation situation);

}  // namespace platform::posix
