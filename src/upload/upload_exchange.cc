/*
 * Sends the archive as the PUT body and handles the endpoint's answer. SendWholeBody declares the
 * full length, writes the body in kUploadChunkSize pieces and waits for the response.
 * RunUploadExchange loops over it, answering one 401 with credentials and retrying once when the
 * client asks for a resend.
 */
#include "upload/upload_exchange.h"

#include <algorithm>
#include <cstdint>

#include "upload/communication_log.h"
#include "upload/proxy_auth.h"
#include "upload/sample_upload.h"

namespace upload {

namespace {

constexpr std::uint32_t kStatusOk = 200;
constexpr std::uint32_t kStatusCreated = 201;
constexpr std::uint32_t kStatusUnauthorized = 401;

// Sends the request with the whole body and waits for the response.
bool SendWholeBody(platform::HttpRequest& request, const std::vector<unsigned char>& body) {
  // The full length is declared up front, so every write must accept its whole piece or the
  // request is abandoned.
  if (!request.Send(body.size())) return false;
  LogCommunication("Uploading samples to Norvane back-end");
  const std::uint64_t size = body.size();
  std::uint64_t sent = 0;
  while (sent < size) {
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - sent, kUploadChunkSize));
    std::size_t written = 0;
    if (!request.WriteData(body.data() + sent, chunk, written) || written != chunk) return false;
    sent += chunk;
    // Percent of the body written so far: for a 600000-byte body the three pieces log 43, 87 and
    // 100.
    LogCommunication("Upload status %d %", static_cast<int>(sent * 100 / size));
  }
  return request.ReceiveResponse();
}

}  // namespace

bool RunUploadExchange(platform::Http& http, platform::HttpRequest& request,
                       const std::vector<unsigned char>& body, const std::string& userName,
                       const std::string& password) {
  std::uint32_t lastStatus = 0;
  bool resent = false;
  // Bounded: a second 401 in a row ends it, any other status ends it, and a resend is done once.
  for (;;) {
    if (!SendWholeBody(request, body)) {
      // The resent flag allows one resend; a second resend request fails the upload.
      if (http.LastError() == platform::kErrorWinHttpResendRequest && !resent) {
        resent = true;
        continue;
      }
      return false;
    }
    std::uint32_t status = 0;
    if (!request.QueryStatusCode(status)) return false;
    if (status == kStatusOk || status == kStatusCreated) return true;
    if (status != kStatusUnauthorized) {
      // Nothing is recorded as sent unless the endpoint said it took the archive.
      LogCommunication("Unknown status code received during file upload");
      return false;
    }
    if (lastStatus == kStatusUnauthorized) {
      LogCommunication("Unable to upload sample %d", status);
      return false;
    }
    std::uint32_t supported = 0;
    std::uint32_t first = 0;
    std::uint32_t target = 0;
    // The target comes from the challenge itself, so the credentials go to whichever party asked
    // for them.
    if (!request.QueryAuthSchemes(supported, first, target)) return false;
    const std::uint32_t scheme = ChooseAuthScheme(supported);
    if (scheme == 0) {
      LogCommunication("Unable to upload sample, unsupported auth scheme");
      return false;
    }
    if (!request.SetCredentials(target, scheme, userName, password)) return false;
    // Recording the 401 makes a second 401 in a row end the loop.
    lastStatus = status;
  }
}

}  // namespace upload
