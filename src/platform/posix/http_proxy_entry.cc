#include "platform/posix/http_proxy_entry.h"

#include "platform/posix/http_crack_url.h"

namespace platform::posix {

bool CurlProxyUrl(const std::string& list, std::string& url) {
  const std::size_t start = list.find_first_not_of("; \t");
  if (start == std::string::npos) return false;
  const std::size_t end = list.find_first_of("; \t", start);
  const std::string entry =
      list.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (entry.find_first_of("@/?#") != std::string::npos) return false;
  HttpUrlParts parts;
  if (CrackHttpUrl("http://" + entry, parts) != kErrorSuccess) return false;
  url = "http://" + parts.host + ":" + std::to_string(parts.port);
  return true;
}

}  // namespace platform::posix
