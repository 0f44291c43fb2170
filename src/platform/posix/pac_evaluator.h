// Runs a proxy auto-config script with the duktape JavaScript engine: the standard helper
// functions are bound to a PacEnvironment, then FindProxyForURL(url, host) is called. Meant to
// run inside the sandbox (pac_sandbox.h); the engine's heap is capped by its own allocator.
#pragma once

#include <cstddef>
#include <string>

#include "platform/posix/pac_helpers.h"

namespace platform::posix {

inline constexpr std::size_t kPacHeapLimit = 64 * 1024 * 1024;

// True with the function's answer when the script compiles, runs, defines FindProxyForURL and
// that returns a string; false (with a short reason in `failure`) otherwise, including when the
// heap would grow beyond `heapLimit` bytes.
bool EvaluatePacScript(const std::string& script, const std::string& url, const std::string& host,
                       PacEnvironment& environment, std::size_t heapLimit, std::string& answer,
                       std::string& failure);

}  // namespace platform::posix
