// The helper functions a proxy auto-config script may call (isPlainHostName, dnsDomainIs,
// shExpMatch, isInNet, dateRange...), as plain functions over what they need from the machine.
// The script's arguments arrive as their JavaScript string forms.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

// Name resolution, the machine's own address and the clock, as the helpers see them.
class PacEnvironment {
 public:
  virtual ~PacEnvironment() = default;
  // The first IPv4 address of `host` in dotted form; nothing when it does not resolve.
  virtual std::optional<std::string> ResolveIpv4(const std::string& host) = 0;
  // The machine's own IPv4 address in dotted form.
  virtual std::string MyIpAddress() = 0;
  virtual std::time_t Now() = 0;
};

// getaddrinfo (IPv4 only), the host name's address (else "127.0.0.1"), time().
PacEnvironment& SystemPacEnvironment();

// A strict dotted quad ("10.0.0.1"), as a number with the first part highest.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);

bool PacIsPlainHostName(std::string_view host);
bool PacDnsDomainIs(std::string_view host, std::string_view domain);
bool PacLocalHostOrDomainIs(std::string_view host, std::string_view hostdom);
int PacDnsDomainLevels(std::string_view host);
bool PacShExpMatch(std::string_view text, std::string_view pattern);
bool PacIsResolvable(PacEnvironment& environment, const std::string& host);
std::optional<std::string> PacDnsResolve(PacEnvironment& environment, const std::string& host);
bool PacIsInNet(PacEnvironment& environment, const std::string& host, std::string_view pattern,
                std::string_view mask);
// The date and time ranges take their arguments as given, a trailing "GMT" included.
bool PacWeekdayRange(PacEnvironment& environment, const std::vector<std::string>& arguments);
bool PacDateRange(PacEnvironment& environment, const std::vector<std::string>& arguments);
bool PacTimeRange(PacEnvironment& environment, const std::vector<std::string>& arguments);

}  // namespace platform::posix
