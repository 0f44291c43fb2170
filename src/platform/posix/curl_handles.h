// Owning handles for libcurl's objects, and libcurl's one-time global set-up.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace platform::posix {

struct CurlEasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;
using CurlList = std::unique_ptr<curl_slist, CurlListCleanup>;

// curl_global_init, once per process, whichever thread asks first. False when it failed.
bool EnsureCurlInitialized();

}  // namespace platform::posix
