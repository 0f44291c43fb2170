/*
 * Splits a header value at commas outside quoted strings and reads each element. An element that
 * starts with a bare token is a challenge, and one that starts with name= is a parameter. Known
 * scheme tokens set bits in OfferedSchemes.
 */
#include "platform/posix/http_auth_challenge.h"

#include <cctype>

#include "platform/http.h"

namespace platform::posix {
namespace {

struct SchemeName {
  std::string_view name;
  std::uint32_t bit;
};

// Compared without regard to case, so "basic" and "BASIC" both set kHttpAuthSchemeBasic.
constexpr SchemeName kSchemeNames[] = {
    {"Basic", kHttpAuthSchemeBasic},          {"NTLM", kHttpAuthSchemeNtlm},
    {"Passport1.4", kHttpAuthSchemePassport}, {"Digest", kHttpAuthSchemeDigest},
    {"Negotiate", kHttpAuthSchemeNegotiate},
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// One comma-separated element: either a challenge ("Scheme", "Scheme param=...", "Scheme
// token68") or an auth parameter of the previous challenge ("name=value").
void AddElement(std::string_view element, OfferedSchemes& offered) {
  while (!element.empty() && IsSpace(element.front())) element.remove_prefix(1);
  std::size_t end = 0;
  while (end < element.size() && !IsSpace(element[end]) && element[end] != '=') ++end;
  // Skips an empty element, or one whose token is followed directly by '=', such as realm="x".
  if (end == 0 || (end < element.size() && element[end] == '=')) return;
  const std::string_view token = element.substr(0, end);
  for (const SchemeName& scheme : kSchemeNames) {
    if (!EqualsIgnoringCase(token, scheme.name)) continue;
    // first is only set while still 0, so across several header values the earliest known scheme
    // stays.
    if (offered.first == 0) offered.first = scheme.bit;
    offered.supported |= scheme.bit;
  }
}

}  // namespace

void AddOfferedSchemes(std::string_view headerValue, OfferedSchemes& offered) {
  bool quoted = false;
  std::size_t start = 0;
  // The extra pass at i == size hands over the last element.
  for (std::size_t i = 0; i <= headerValue.size(); ++i) {
    if (i < headerValue.size()) {
      const char c = headerValue[i];
      if (c == '\\' && quoted) {
        // The escaped character is skipped, so \" does not end the quoted string. For example,
        // Basic realm="a,b", NTLM gives two elements.
        ++i;  // an escaped character inside a quoted string
        continue;
      }
      if (c == '"') quoted = !quoted;
      if (quoted || c != ',') continue;
    }
    AddElement(headerValue.substr(start, i - start), offered);
    start = i + 1;
  }
}

}  // namespace platform::posix
