// DNS auto-detection of a proxy auto-config script (WPAD): the candidates of wpad_candidates.h
// are fetched in order and the first script found is evaluated. There is no DHCP counterpart
// on POSIX: the DHCP client's answers are not available to a program here.
#pragma once

#include <chrono>
#include <string>

#include "platform/posix/pac_sandbox.h"
#include "platform/win32_error.h"

namespace platform::posix {

inline constexpr const char* kResolverConfPath = "/etc/resolv.conf";
// All candidates' fetches together take at most this long.
inline constexpr std::chrono::milliseconds kWpadSearchTimeout{30000};

// Where to look and how to reach the candidates: `connectTo` as FetchPacScript takes it.
struct WpadSettings {
  std::string resolverConfPath = kResolverConfPath;
  std::string connectTo;
  std::chrono::milliseconds searchTimeout = kWpadSearchTimeout;
  SandboxLimits limits;
};

// True with the found script's FindProxyForURL(url, host) answer; false with
// kErrorWinHttpAutodetectionFailed when no script was found, or kErrorWinHttpBadAutoProxyScript
// when the one found failed.
bool EvaluateDetectedScript(const std::string& url, const std::string& host,
                            const WpadSettings& settings, std::string& answer, Win32Error& error);

}  // namespace platform::posix
