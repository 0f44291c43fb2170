// What tests of proxy discovery point elsewhere, so that nothing in them asks the machine's DNS:
// the resolver configuration that auto-detection reads, the address every WPAD host is reached
// at; and, to keep tests short, the time auto-detection may take and the sandbox's limits. Only
// tests call the setter.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/posix/pac_sandbox.h"

namespace platform::posix {

struct ProxyDiscoveryTestSeam {
  std::string resolverConfPath;                // instead of "/etc/resolv.conf"
  std::string wpadConnectTo;                   // "127.0.0.1:port" for every WPAD host
  std::optional<SandboxLimits> sandboxLimits;  // instead of the defaults
  std::optional<std::chrono::milliseconds> wpadSearchTimeout;
};

// Replaces the current seam; a default-constructed one restores the real behaviour.
void SetProxyDiscoveryTestSeam(const ProxyDiscoveryTestSeam& seam);

}  // namespace platform::posix
