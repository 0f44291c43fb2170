/*
 * Downloads a proxy auto-config script into `script` with one libcurl easy handle. FetchPacScript
 * sets the error to the download failure first, then configures the handle, checking every option.
 * Through a Download record, Collect appends each received chunk to the caller's string until the
 * size cap is reached. Only a completed transfer with status 200 and no overflow turns the error
 * into success; every other path returns false with `script` empty.
 */
#include "platform/posix/pac_fetch.h"

#include <curl/curl.h>

#include <algorithm>

#include "platform/http.h"
#include "platform/posix/curl_handles.h"
#include "platform/posix/http_trust_posix.h"

namespace platform::posix {

namespace {

// Shared with Collect through CURLOPT_WRITEDATA. `body` is the caller's `script`, and `tooLarge`
// tells the caller that Collect, not the network, ended the transfer.
struct Download {
  std::string* body;
  bool tooLarge = false;
};

size_t Collect(char* data, size_t size, size_t count, void* userdata) {
  auto* download = static_cast<Download*>(userdata);
  const size_t bytes = size * count;
  // The body never grows past kPacMaxScriptSize, so the subtraction cannot wrap; a chunk that
  // would take it past the cap is refused whole. Returning fewer bytes than given makes libcurl
  // abort the transfer with a write error.
  if (bytes > kPacMaxScriptSize - download->body->size()) {
    download->tooLarge = true;
    return 0;  // ends the transfer
  }
  download->body->append(data, bytes);
  return bytes;
}

}  // namespace

bool FetchPacScript(const std::string& url, const std::string& connectTo, std::string& script,
                    Win32Error& error, std::chrono::milliseconds timeout) {
  script.clear();
  // Set before any early return, so every failure path reports it.
  error = kErrorWinHttpUnableToDownloadScript;
  if (!EnsureCurlInitialized()) return false;
  CurlEasy easy(curl_easy_init());
  if (!easy) return false;
  CurlList connectList;
  if (!connectTo.empty()) {
    connectList.reset(curl_slist_append(nullptr, ("::" + connectTo).c_str()));
    if (!connectList) return false;
  }

  Download download{&script};
  CURL* handle = easy.get();
  // libcurl takes 0 as no timeout, so the value is kept between 1 ms and kPacFetchTimeout: 0
  // becomes 1, and 60000 becomes 10000.
  const long timeoutMs = static_cast<long>(
      std::clamp(timeout, std::chrono::milliseconds(1), kPacFetchTimeout).count());
  const bool configured =
      curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_NOPROXY, "*") == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(kPacMaxScriptSize)) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download) == CURLE_OK &&
      (!connectList || curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connectList.get()) == CURLE_OK);
  // The same trust anchors as the HTTP client's: the system's, plus the build's or a test's.
  const std::string caFile = ExtraTrustAnchorsFile();
  if (!configured ||
      (!caFile.empty() && curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str()) != CURLE_OK)) {
    return false;
  }

  long status = 0;
  // A refused redirect shows up here as a 3xx status. The partial body of any failure is cleared.
  if (curl_easy_perform(handle) != CURLE_OK || download.tooLarge ||
      curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
    script.clear();
    return false;
  }
  error = kErrorSuccess;
  return true;
}

}  // namespace platform::posix
