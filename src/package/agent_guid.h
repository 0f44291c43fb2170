// The management agent's identity as the registry holds it, written into the metadata and read
// by the report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace package {

// Where the agent keeps its identity, under HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kAgentRegistryKey =
    "SOFTWARE\\Corvel Works\\KVS\\Shared Components\\Framework";
inline constexpr std::string_view kAgentGuidValueName = "AgentGUID";

// The value is read into a buffer of this many bytes: at most 49 UTF-16 characters and the
// terminating zero.
inline constexpr std::size_t kAgentGuidBufferBytes = 100;

// The AgentGUID text from `registry`, or empty. A value is taken when its type is REG_SZ or
// REG_EXPAND_SZ and its data is empty or an even number of bytes ending in a zero character; the
// text ends at its first zero character. A key that does not open logs "Unable to open KA
// registry key, 0x%x"; a value that cannot be read or does not fit the buffer logs "Unable to
// read KA registry key, 0x%x" with the query's error (0xea when it does not fit), and data that
// is not such a string logs it with 0xd.
std::string GetAgentGuid(platform::Registry& registry);

// GetAgentGuid on this host's registry (on POSIX hosts: the open fails with 2, the text is empty).
std::string GetAgentGuid();

}  // namespace package
