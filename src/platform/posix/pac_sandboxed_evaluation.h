// A proxy auto-config script evaluated inside the sandbox, with the system's name resolution
// and clock behind its helper functions.
#pragma once

#include <string>

#include "platform/posix/pac_sandbox.h"
#include "platform/win32_error.h"

namespace platform::posix {

// True with FindProxyForURL(url, host)'s answer; false with kErrorWinHttpBadAutoProxyScript
// when the script fails, runs over a limit or the sandbox cannot be set up.
bool EvaluatePacScriptSandboxed(const std::string& script, const std::string& url,
                                const std::string& host, const SandboxLimits& limits,
                                std::string& answer, Win32Error& error);

}  // namespace platform::posix
