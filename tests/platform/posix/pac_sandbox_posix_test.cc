// The sandbox that untrusted proxy scripts run in: the child is not root (asked from inside the
// child), cannot take root back, is stopped by its CPU, memory and wall-clock limits, is always
// reaped, and hands back at most the allowed text. Then whole hostile scripts through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/posix/pac_sandbox.h"
#include "platform/posix/pac_sandboxed_evaluation.h"
#include "support/posix/process_checks.h"

namespace {

using platform::posix::EvaluatePacScriptSandboxed;
using platform::posix::RunSandboxed;
using platform::posix::SandboxLimits;
using platform::posix::SandboxOutcome;
using platform::posix::SandboxWork;

// Limits sized for these tests: one CPU second, a 20 s wall clock that the other limits should
// reach first, a 256 MiB (268435456-byte) address space and 1024 bytes of output.
SandboxLimits ShortLimits() {
  SandboxLimits limits;
  limits.cpuSeconds = 1;
  limits.wallClock = std::chrono::milliseconds(20000);
  limits.addressSpaceBudget = 256ull << 20;
  limits.maxOutput = 1024;
  return limits;
}

// No child of the test process is left unreaped.
void ExpectNoChildLeft() {
  // waitpid(-1, WNOHANG) returns 0 while a child still runs and a pid for an unreaped one; only -1
  // with ECHILD means no child at all. errno is cleared first so an older ECHILD cannot pass the
  // check.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(PacSandboxTest, WorkRunsWithoutRootAndCannotTakeItBack) {
  // The work tries to become root again and reports its real and effective user and group ids, its
  // supplementary group count, and whether any attempt succeeded.
  const SandboxWork work = [](std::string& output) {
    const bool regained = setuid(0) == 0 || seteuid(0) == 0 || setgid(0) == 0;
    output = std::to_string(getuid()) + " " + std::to_string(geteuid()) + " " +
             std::to_string(getgid()) + " " + std::to_string(getegid()) + " " +
             std::to_string(getgroups(0, nullptr)) + " " + (regained ? "regained" : "kept");
    return true;
  };
  std::string output;
  ASSERT_EQ(RunSandboxed(work, ShortLimits(), output), SandboxOutcome::kAnswered);
  // Six fields must parse; %15s leaves room for the terminator in state[16].
  unsigned uid = 0, euid = 0, gid = 0, egid = 0, groups = 0;
  char state[16] = {};
  ASSERT_EQ(
      std::sscanf(output.c_str(), "%u %u %u %u %u %15s", &uid, &euid, &gid, &egid, &groups, state),
      6)
      << output;
  EXPECT_STREQ(state, "kept");
  // Only a root caller is dropped to other ids with no supplementary groups; a caller that is not
  // root cannot change ids, so there the child must show the caller's own.
  if (geteuid() == 0) {
    EXPECT_NE(uid, 0u);
    EXPECT_NE(euid, 0u);
    EXPECT_NE(gid, 0u);
    EXPECT_NE(egid, 0u);
    EXPECT_EQ(groups, 0u);
  } else {
    // Not root: the child keeps the caller's own identity.
    EXPECT_EQ(uid, getuid());
    EXPECT_EQ(euid, geteuid());
  }
  ExpectNoChildLeft();
}

TEST(PacSandboxTest, OnlyThePipeAndStandardStreamsStayOpenInTheChild) {
  const SandboxWork work = [](std::string& output) {
    // F_GETFD succeeds only on an open descriptor, so the output lists every open one below 1024.
    for (int fd = 0; fd < 1024; ++fd) {
      if (fcntl(fd, F_GETFD) >= 0) output += std::to_string(fd) + " ";
    }
    return true;
  };
  std::string output;
  ASSERT_EQ(RunSandboxed(work, ShortLimits(), output), SandboxOutcome::kAnswered);
  // The standard streams and one more: the pipe the text goes back through.
  ASSERT_EQ(output.rfind("0 1 2 ", 0), 0u) << output;
  // Four spaces mean exactly four descriptors: 0, 1, 2 and one more.
  EXPECT_EQ(std::count(output.begin(), output.end(), ' '), 4) << output;
}

TEST(PacSandboxTest, TextComesBackUpToTheLimit) {
  const SandboxLimits limits = ShortLimits();
  std::string output;
  EXPECT_EQ(RunSandboxed(
                [&](std::string& text) {
                  text.assign(limits.maxOutput, 'p');
                  return true;
                },
                limits, output),
            SandboxOutcome::kAnswered);
  // Exactly maxOutput bytes (1024) are accepted.
  EXPECT_EQ(output, std::string(limits.maxOutput, 'p'));

  // One byte over, 1025, fails; the output that held 1024 'p's must be empty afterwards, so a
  // failure also clears the old text.
  EXPECT_EQ(RunSandboxed(
                [&](std::string& text) {
                  text.assign(limits.maxOutput + 1, 'p');
                  return true;
                },
                limits, output),
            SandboxOutcome::kFailed);
  EXPECT_EQ(output, "");
  ExpectNoChildLeft();
}

TEST(PacSandboxTest, FailedOrDyingWorkGivesNothing) {
  std::string output;
  // Returning false fails even with text written, and a throw or SIGKILL inside the child fails
  // the same way rather than ending the test process.
  EXPECT_EQ(RunSandboxed(
                [](std::string& text) {
                  text = "partial";
                  return false;
                },
                ShortLimits(), output),
            SandboxOutcome::kFailed);
  EXPECT_EQ(output, "");
  EXPECT_EQ(RunSandboxed([](std::string&) -> bool { throw std::runtime_error("thrown"); },
                         ShortLimits(), output),
            SandboxOutcome::kFailed);
  EXPECT_EQ(RunSandboxed(
                [](std::string&) {
                  raise(SIGKILL);
                  return true;
                },
                ShortLimits(), output),
            SandboxOutcome::kFailed);
  ExpectNoChildLeft();
}

TEST(PacSandboxTest, EndlessComputationIsStoppedByTheCpuLimit) {
  SandboxLimits limits = ShortLimits();
  // With one CPU second against a 20 s wall clock, the CPU limit ends the child first, so the
  // outcome is kFailed, not kTimedOut.
  limits.cpuSeconds = 1;
  std::string output;
  EXPECT_EQ(RunSandboxed(
                [](std::string&) {
                  // volatile forces each increment to happen, which keeps the endless loop real.
                  volatile unsigned long spins = 0;
                  while (true) spins = spins + 1;
                  return true;
                },
                limits, output),
            SandboxOutcome::kFailed);
  ExpectNoChildLeft();
}

TEST(PacSandboxTest, ChildThatNeverEndsIsKilledAtTheDeadline) {
  SandboxLimits limits = ShortLimits();
  // pause() uses no CPU, so with 60 CPU seconds only the 300 ms wall clock can end the child, and
  // the outcome is kTimedOut; the "late" text is never seen.
  limits.cpuSeconds = 60;
  limits.wallClock = std::chrono::milliseconds(300);
  std::string output;
  EXPECT_EQ(RunSandboxed(
                [](std::string& text) {
                  text = "late";
                  while (true) pause();
                  return true;
                },
                limits, output),
            SandboxOutcome::kTimedOut);
  EXPECT_EQ(output, "");
  ExpectNoChildLeft();
}

// A large allocation fails inside the child; a small one under the same limit does not.
TEST(PacSandboxTest, MemoryIsLimited) {
  const auto allocate = [](std::size_t bytes) {
    return [bytes](std::string& text) {
      std::vector<char> block(bytes, 'm');
      text = std::to_string(block.size());
      return true;
    };
  };
  std::string output;
  // 16 MiB (16777216 bytes) fits the 256 MiB budget and comes back as its size.
  EXPECT_EQ(RunSandboxed(allocate(16u << 20), ShortLimits(), output), SandboxOutcome::kAnswered);
  EXPECT_EQ(output, std::to_string(16u << 20));
  // 1 GiB is over the 256 MiB address-space budget, so the child fails.
  EXPECT_EQ(RunSandboxed(allocate(1u << 30), ShortLimits(), output), SandboxOutcome::kFailed);
  ExpectNoChildLeft();
}

TEST(PacSandboxTest, NoDescriptorIsKept) {
  std::string output;
  const auto run = [&] {
    RunSandboxed(
        [](std::string& text) {
          text = "x";
          return true;
        },
        ShortLimits(), output);
  };
  // The first run comes before counting, so descriptors opened once and then kept are already in
  // `before`; twenty more runs must not add any.
  run();
  const std::size_t before = testing_support::OpenDescriptorCount();
  for (int i = 0; i < 20; ++i) run();
  EXPECT_EQ(testing_support::OpenDescriptorCount(), before);
}

struct HostileScript {
  const char* name;
  const char* script;
};

// Each script must end as a bad script whether it loops, recurses, grows without end, answers too
// much, fails to parse or returns a non-string; one loops inside the toString of an object passed
// to shExpMatch.
const HostileScript kHostileScripts[] = {
    {"endless loop in the function", "function FindProxyForURL(url, host) { while (true) {} }"},
    {"endless loop at the top", "while (true) {}\nfunction FindProxyForURL(url, host) {}"},
    {"endless loop in a helper's argument",
     "function FindProxyForURL(url, host) {\n"
     "  return shExpMatch({toString: function () { for (;;) {} }}, '*'); }"},
    {"huge allocation",
     "function FindProxyForURL(url, host) {\n"
     "  var s = 'x'; while (true) { s = s + s; } }"},
    {"many objects",
     "var keep = [];\n"
     "function FindProxyForURL(url, host) {\n"
     "  while (true) { keep.push([keep.length, 'a' + keep.length]); } }"},
    {"deep recursion",
     "function f(n) { return f(n + 1) + 1; }\n"
     "function FindProxyForURL(url, host) { return String(f(0)); }"},
    {"giant result",
     "function FindProxyForURL(url, host) {\n"
     "  var s = 'PROXY 127.0.0.1:1;';\n"
     "  while (s.length < 200000) { s = s + s; } return s; }"},
    {"syntax error", "function FindProxyForURL(url, host) {"},
    {"not a string", "function FindProxyForURL(url, host) { return {}; }"},
};

TEST(PacSandboxTest, HostileScriptsEndWithABadScriptError) {
  SandboxLimits limits = ShortLimits();
  // Raised to 64 KiB so ordinary answers fit, while the giant result doubles to at least 200000
  // characters and is still over it.
  limits.maxOutput = 64 * 1024;
  for (const HostileScript& c : kHostileScripts) {
    SCOPED_TRACE(c.name);
    std::string answer = "stale";
    platform::Win32Error error = 0;
    EXPECT_FALSE(EvaluatePacScriptSandboxed(c.script, "https://localhost/norvane_pickwell",
                                            "localhost", limits, answer, error));
    EXPECT_EQ(error, platform::kErrorWinHttpBadAutoProxyScript);
    EXPECT_EQ(answer, "");
  }
  ExpectNoChildLeft();
}

TEST(PacSandboxTest, ScriptAnswersWithTheSystemsHelpers) {
  // Only literal addresses and "localhost": nothing here asks DNS.
  const std::string script =
      "function FindProxyForURL(url, host) {\n"
      "  if (isInNet(dnsResolve(host), '127.0.0.0', '255.0.0.0') && isResolvable('127.0.0.1'))\n"
      "    return 'PROXY 127.0.0.1:8888; DIRECT';\n"
      "  return 'DIRECT'; }";
  std::string answer;
  platform::Win32Error error = 1;
  // Only loopback literals and "localhost" are asked for, so the helpers never reach a real
  // resolver.
  ASSERT_TRUE(EvaluatePacScriptSandboxed(script, "https://localhost/norvane_pickwell", "localhost",
                                         ShortLimits(), answer, error));
  EXPECT_EQ(error, platform::kErrorSuccess);
  EXPECT_EQ(answer, "PROXY 127.0.0.1:8888; DIRECT");
}

}  // namespace
