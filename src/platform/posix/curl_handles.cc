/*
 * Runs libcurl's process-wide set-up once and gives every caller its stored result.
 */
#include "platform/posix/curl_handles.h"

#include <mutex>

namespace platform::posix {

bool EnsureCurlInitialized() {
  static std::once_flag once;
  static CURLcode result = CURLE_FAILED_INIT;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result == CURLE_OK;
}

}  // namespace platform::posix
