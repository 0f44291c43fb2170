// The answer of a proxy auto-config script ("PROXY a:1; DIRECT") as a WinHTTP-style proxy list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

struct PacProxyList {
  std::string proxy;                        // "host:port;host:port;" ("" when none)
  bool hasProxy = false;                    // true when `proxy` holds at least one entry
  std::vector<std::string> skippedEntries;  // entries that cannot be used, as the script wrote them
};

// At most this many proxies are kept and this many skipped entries are named (further ones are
// dropped), and a named entry is cut to kPacMaxNamedEntryLength characters: the answer comes
// from an untrusted script and every entry becomes a log line.
inline constexpr std::size_t kPacMaxProxies = 32;
inline constexpr std::size_t kPacMaxSkippedEntries = 16;
inline constexpr std::size_t kPacMaxNamedEntryLength = 100;

// "PROXY h:p" and "HTTP h:p" (keywords in any case) become "h:p;" ("h" alone becomes "h:80;"),
// "DIRECT" entries are dropped, everything else (SOCKS, HTTPS, malformed host or port) is
// skipped and named, its control characters shown as '?'.
PacProxyList ParsePacResult(std::string_view answer);

}  // namespace platform::posix
