// Runs a piece of work on untrusted input in a forked child process: without root (the child
// becomes an unprivileged user when the caller is root and checks it cannot become root again),
// without new privileges, under CPU-time, address-space and file-size limits, and under a
// wall-clock deadline kept by the parent, which kills and reaps a child that runs over. Only a
// bounded text comes back, through a pipe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::posix {

struct SandboxLimits {
  int cpuSeconds = 5;                               // RLIMIT_CPU of the child
  std::chrono::milliseconds wallClock{10000};       // the parent's deadline
  std::uint64_t addressSpaceBudget = 512ull << 20;  // RLIMIT_AS beyond what the child maps
  std::size_t maxOutput = 64 * 1024;                // longest text handed back
};

enum class SandboxOutcome {
  kAnswered,    // the work succeeded and its text came back
  kFailed,      // the work failed, died (a signal, a limit) or its text was too long
  kTimedOut,    // the deadline passed; the child was killed
  kNotStarted,  // no pipe, no process, or the unprivileged user could not be taken
};

// The work runs in the child and fills its text; its result decides kAnswered or kFailed.
using SandboxWork = std::function<bool(std::string& output)>;

SandboxOutcome RunSandboxed(const SandboxWork& work, const SandboxLimits& limits,
                            std::string& output);

}  // namespace platform::posix
