#include "platform/posix/curl_error_to_win32.h"

#include "platform/http.h"

namespace platform::posix {
namespace {

struct CurlMapping {
  CURLcode code;
  Win32Error error;
};

constexpr CurlMapping kCurlMappings[] = {
    {CURLE_OK, kErrorSuccess},
    {CURLE_UNSUPPORTED_PROTOCOL, kErrorWinHttpUnrecognizedScheme},
    {CURLE_URL_MALFORMAT, kErrorWinHttpInvalidUrl},
    {CURLE_COULDNT_RESOLVE_PROXY, kErrorWinHttpNameNotResolved},
    {CURLE_COULDNT_RESOLVE_HOST, kErrorWinHttpNameNotResolved},
    {CURLE_COULDNT_CONNECT, kErrorWinHttpCannotConnect},
    {CURLE_OPERATION_TIMEDOUT, kErrorWinHttpTimeout},
    // A reply that is not HTTP, or no reply at all before the connection closed.
    {CURLE_WEIRD_SERVER_REPLY, kErrorWinHttpInvalidServerResponse},
    {CURLE_GOT_NOTHING, kErrorWinHttpInvalidServerResponse},
    // The connection broke while sending or receiving.
    {CURLE_SEND_ERROR, kErrorWinHttpConnectionError},
    {CURLE_RECV_ERROR, kErrorWinHttpConnectionError},
    {CURLE_PARTIAL_FILE, kErrorWinHttpConnectionError},
    {CURLE_UPLOAD_FAILED, kErrorWinHttpConnectionError},
    {CURLE_HTTP2, kErrorWinHttpConnectionError},
    {CURLE_HTTP2_STREAM, kErrorWinHttpConnectionError},
    {CURLE_PROXY, kErrorWinHttpConnectionError},
    {CURLE_SSL_SHUTDOWN_FAILED, kErrorWinHttpConnectionError},
    // The certificate (chain, host name, validity, status) was not accepted.
    {CURLE_PEER_FAILED_VERIFICATION, kErrorWinHttpSecureFailure},
    {CURLE_SSL_CACERT_BADFILE, kErrorWinHttpSecureFailure},
    {CURLE_SSL_ISSUER_ERROR, kErrorWinHttpSecureFailure},
    {CURLE_SSL_INVALIDCERTSTATUS, kErrorWinHttpSecureFailure},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, kErrorWinHttpSecureFailure},
    {CURLE_SSL_CRL_BADFILE, kErrorWinHttpSecureFailure},
    {CURLE_SSL_CERTPROBLEM, kErrorWinHttpSecureFailure},
    // The TLS handshake itself failed (no common version or cipher, not TLS at all).
    {CURLE_SSL_CONNECT_ERROR, kErrorWinHttpSecureChannelError},
    {CURLE_SSL_CIPHER, kErrorWinHttpSecureChannelError},
    {CURLE_USE_SSL_FAILED, kErrorWinHttpSecureChannelError},
    // The body was partly sent and a follow-up request would need it again from the start.
    {CURLE_SEND_FAIL_REWIND, kErrorWinHttpResendRequest},
    {CURLE_ABORTED_BY_CALLBACK, kErrorWinHttpOperationCancelled},
    {CURLE_OUT_OF_MEMORY, kErrorNotEnoughMemory},
};

struct SituationMapping {
  HttpSituation situation;
  Win32Error error;
};

constexpr SituationMapping kSituationMappings[] = {
    {HttpSituation::kStalled, kErrorWinHttpTimeout},
    {HttpSituation::kNoResponse, kErrorWinHttpInvalidServerResponse},
    {HttpSituation::kWrongState, kErrorWinHttpIncorrectHandleState},
    {HttpSituation::kNotSecure, kErrorWinHttpUnrecognizedScheme},
    {HttpSituation::kUnsupportedScheme, kErrorNotSupported},
    {HttpSituation::kBadParameter, kErrorInvalidParameter},
    {HttpSituation::kMultiFailure, kErrorWinHttpInternalError},
};

}  // namespace

Win32Error Win32ErrorFromCurl(CURLcode code) {
  for (const CurlMapping& mapping : kCurlMappings) {
    if (mapping.code == code) return mapping.error;
  }
  return kErrorWinHttpInternalError;  // a libcurl failure with no WinHTTP counterpart
}

Win32Error Win32ErrorFromSituation(HttpSituation situation) {
  for (const SituationMapping& mapping : kSituationMappings) {
    if (mapping.situation == situation) return mapping.error;
  }
  return kErrorWinHttpInternalError;
}

}  // namespace platform::posix
