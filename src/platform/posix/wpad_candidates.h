// Where DNS auto-detection looks for a proxy auto-config script: "wpad" under the search
// domains of the resolver configuration and under each of their parents down to two labels
// ("a.b.example.com" gives wpad.a.b.example.com, wpad.b.example.com, wpad.example.com; never a
// top-level domain alone).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

inline constexpr std::size_t kWpadMaxCandidates = 12;

// The search domains of a resolv.conf text: the last "search" or "domain" line wins (as the
// resolver reads it); names that are not plain DNS names are left out.
std::vector<std::string> SearchDomainsFromResolverConf(std::string_view text);

// "http://wpad.<domain>/wpad.dat" for each domain and parent, in order, without repeats, at
// most kWpadMaxCandidates.
std::vector<std::string> WpadScriptUrls(const std::vector<std::string>& domains);

}  // namespace platform::posix
