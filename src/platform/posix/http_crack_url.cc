/*
 * Splits an http or https URL the way WinHttpCrackUrl does. The scheme is lowercased and must be
 * http or https. The authority runs to the first '/', '?' or '#'; user information is dropped, and
 * the rest is split into host and port, with bracketed IPv6 literals handled apart. The tail is
 * then split into path and extra information.
 */
#include "platform/posix/http_crack_url.h"

#include <cctype>

namespace platform::posix {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Spaces and control characters would end up in a request line.
bool HasUnsafeCharacter(std::string_view url) {
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// 1 to 5 digits up to 65535; empty means the scheme's default.
bool ParsePort(std::string_view text, std::uint16_t defaultPort, std::uint16_t& port) {
  if (text.empty()) {
    port = defaultPort;
    return true;
  }
  // Five digits at most keeps value within 99999, so the sum cannot overflow.
  if (text.size() > 5) return false;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  // Port 0 is rejected, as is anything above 65535, such as 70000.
  if (value == 0 || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

Win32Error CrackHttpUrl(std::string_view url, HttpUrlParts& parts) {
  // Reset first, so a failed call leaves parts empty.
  parts = HttpUrlParts{};
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return kErrorWinHttpUnrecognizedScheme;
  const std::string scheme = Lower(url.substr(0, colon));
  std::uint16_t defaultPort = 0;
  if (scheme == "https") {
    defaultPort = 443;
  } else if (scheme == "http") {
    defaultPort = 80;
  } else {
    return kErrorWinHttpUnrecognizedScheme;
  }
  std::string_view rest = url.substr(colon + 1);
  // The whole URL is checked, including the scheme part.
  if (rest.substr(0, 2) != "//" || HasUnsafeCharacter(url)) return kErrorWinHttpInvalidUrl;
  rest.remove_prefix(2);

  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  const std::string_view tail =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  // User information is split off and not kept (it is never asked for).
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    // rfind takes the last '@', so "u@x:p@h" leaves host "h".
    authority.remove_prefix(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {  // an IPv6 literal keeps its brackets
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return kErrorWinHttpInvalidUrl;
    // For example, "[::1]:8443" gives host "[::1]" and port "8443"; anything but ':' after ']' is
    // rejected.
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return kErrorWinHttpInvalidUrl;
      port = after.substr(1);
    }
  } else if (const std::size_t portColon = authority.find(':');
             portColon != std::string_view::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  if (host.empty() || host == "[]") return kErrorWinHttpInvalidUrl;
  if (!ParsePort(port, defaultPort, parts.port)) return kErrorWinHttpInvalidUrl;

  const std::size_t extraStart = tail.find_first_of("?#");
  parts.scheme = scheme;
  parts.host = std::string(host);
  parts.path = std::string(tail.substr(0, extraStart));
  if (extraStart != std::string_view::npos) parts.extraInfo = std::string(tail.substr(extraStart));
  return kErrorSuccess;
}

}  // namespace platform::posix
