/*
 * Runs a SandboxWork in a forked child and collects its text through a pipe. RunSandboxed creates
 * the pipe and the deadline and forks. It then reads with ReadOutput and waits with Reap against
 * that same deadline, killing the child with KillAndReap when it runs over. Before running the
 * work, RunChild ties the child's life to the parent, closes inherited descriptors, sets resource
 * limits, drops root and blocks privilege gain. The child reports through its exit code, which the
 * parent maps to a SandboxOutcome.
 */
#include "platform/posix/pac_sandbox.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

namespace platform::posix {

namespace {

// Exit codes of the child.
constexpr int kChildAnswered = 0;
constexpr int kChildWorkFailed = 1;
// Reported as kNotStarted: the child could not confine itself and ran no work.
constexpr int kChildNotConfined = 125;

// Owns one descriptor and closes it on Reset or destruction; -1 means none.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Identity {
  uid_t uid;
  gid_t gid;
};

// The unprivileged user a root caller's child becomes: "nobody", else the customary 65534.
Identity UnprivilegedIdentity() {
  // getpwnam_r fills `buffer`. A failure, a missing entry, or an entry with uid or gid 0 leaves
  // 65534. The lookup runs in the parent, before fork.
  Identity identity{65534, 65534};
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwnam_r("nobody", &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
      found->pw_uid != 0 && found->pw_gid != 0) {
    identity = {found->pw_uid, found->pw_gid};
  }
  return identity;
}

// The child's mapped address space in bytes (0 when unknown).
std::uint64_t MappedBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (statm == nullptr) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  // The first field of statm is the total program size in pages, turned into bytes here.
  return read ? pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

bool SetLimit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  return setrlimit(resource, &limit) == 0;
}

// Drops root for good: no supplementary groups, the unprivileged group and user, and a check
// that neither can be taken back.
bool DropRoot(const Identity& identity) {
  // The order matters: the groups and the group id are changed while the process still has root,
  // before the user id leaves it.
  if (setgroups(0, nullptr) != 0) return false;
  if (setresgid(identity.gid, identity.gid, identity.gid) != 0) return false;
  if (setresuid(identity.uid, identity.uid, identity.uid) != 0) return false;
  // Each of these must fail once root is gone.
  if (setuid(0) == 0 || seteuid(0) == 0 || setgid(0) == 0) return false;
  return getuid() != 0 && geteuid() != 0 && getgid() != 0 && getegid() != 0 &&
         getgroups(0, nullptr) == 0;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// The child's side: confine, work, hand back the text. Never returns.
[[noreturn]] void RunChild(const SandboxWork& work, const SandboxLimits& limits, pid_t parent,
                           bool dropRoot, const Identity& identity, int output) {
  // Dies with the parent; the parent may already be gone.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(kChildNotConfined);
  // Only the pipe and the standard streams stay open.
  if (output > 3) close_range(3, static_cast<unsigned>(output) - 1, 0);
  close_range(static_cast<unsigned>(output) + 1, ~0u, 0);
  // Default actions, so passing the soft CPU limit ends the child through SIGXCPU, and a write to
  // a closed pipe kills it instead of being ignored.
  signal(SIGXCPU, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);

  const std::uint64_t mapped = MappedBytes();
  const rlim_t cpu = static_cast<rlim_t>(limits.cpuSeconds);
  // RLIMIT_AS is relative to what the child already maps after fork: 200 MiB mapped plus the
  // default 512 MiB budget gives 712 MiB. The hard CPU limit, one second past the soft one, kills
  // the child. It can write no core files and no files. An unknown mapping size stops the child
  // here.
  if (mapped == 0 ||
      !SetLimit(RLIMIT_AS, mapped + limits.addressSpaceBudget,
                mapped + limits.addressSpaceBudget) ||
      !SetLimit(RLIMIT_CPU, cpu, cpu + 1) || !SetLimit(RLIMIT_CORE, 0, 0) ||
      !SetLimit(RLIMIT_FSIZE, 0, 0)) {
    _exit(kChildNotConfined);
  }
  if (dropRoot && !DropRoot(identity)) _exit(kChildNotConfined);
  // Set after dropping root, so no program the work runs can gain privileges through set-user-ID
  // bits or file capabilities.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(kChildNotConfined);

  bool answered = false;
  std::string text;
  // An exception from the work counts as failure and never propagates out of the child.
  try {
    answered = work(text);
  } catch (...) {
    answered = false;
  }
  // Text longer than maxOutput is never written. _exit skips the exit handlers and stdio flushing
  // inherited from the parent.
  if (!answered || text.size() > limits.maxOutput || !WriteAll(output, text)) {
    _exit(kChildWorkFailed);
  }
  _exit(kChildAnswered);
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Capped at 1000 ms, so poll returns at least once a second to recheck the deadline; 0 means the
  // deadline has passed.
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1000));
}

enum class Reading { kEnded, kTooLong, kTimedOut, kBroken };

// Reads the child's text until it closes the pipe, the text grows too long or time runs out.
Reading ReadOutput(int fd, std::size_t maxOutput, std::chrono::steady_clock::time_point deadline,
                   std::string& output) {
  char buffer[4096];
  while (true) {
    const int wait = MillisecondsLeft(deadline);
    if (wait == 0) return Reading::kTimedOut;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, wait);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return Reading::kBroken;
    if (polled == 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Reading::kBroken;
    // End of file arrives only once every write end is closed, which is why the parent closes its
    // own copy right after fork.
    if (got == 0) return Reading::kEnded;
    output.append(buffer, static_cast<std::size_t>(got));
    // Checked after appending, so up to one buffer beyond maxOutput may be held when kTooLong is
    // returned.
    if (output.size() > maxOutput) return Reading::kTooLong;
  }
}

enum class Reaping { kReaped, kLost, kRunning };

// Waits for the child until the deadline.
Reaping Reap(pid_t child, std::chrono::steady_clock::time_point deadline, int& status) {
  while (true) {
    // Polls without blocking every 5 ms, so the shared deadline still bounds the wait after the
    // pipe has closed.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return Reaping::kReaped;
    if (done < 0 && errno != EINTR) return Reaping::kLost;  // its status cannot be known
    if (MillisecondsLeft(deadline) == 0) return Reaping::kRunning;
    const timespec pause{0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

void KillAndReap(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  // A blocking wait after SIGKILL, retried on EINTR, so no zombie is left.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

SandboxOutcome RunSandboxed(const SandboxWork& work, const SandboxLimits& limits,
                            std::string& output) {
  output.clear();
  // Either real or effective root counts.
  const bool dropRoot = geteuid() == 0 || getuid() == 0;
  const Identity identity = UnprivilegedIdentity();
  int ends[2];
  // O_CLOEXEC keeps both ends out of any program that either process executes.
  if (pipe2(ends, O_CLOEXEC) != 0) return SandboxOutcome::kNotStarted;
  Descriptor reader(ends[0]);
  Descriptor writer(ends[1]);

  const pid_t parent = getpid();
  const auto deadline = std::chrono::steady_clock::now() + limits.wallClock;
  const pid_t child = fork();
  if (child < 0) return SandboxOutcome::kNotStarted;
  if (child == 0) {
    // The child closes its read end. RunChild never returns, so the code below runs only in the
    // parent.
    reader.Reset();
    RunChild(work, limits, parent, dropRoot, identity, writer.get());
  }
  writer.Reset();

  const Reading reading = ReadOutput(reader.get(), limits.maxOutput, deadline, output);
  int status = 0;
  // The child is waited for only when it closed the pipe. On a timeout, overlong text or a broken
  // read, it is treated as still running and killed.
  const Reaping reaping =
      reading == Reading::kEnded ? Reap(child, deadline, status) : Reaping::kRunning;
  if (reaping == Reaping::kLost) {
    output.clear();
    return SandboxOutcome::kFailed;
  }
  if (reaping == Reaping::kRunning) {
    KillAndReap(child);
    output.clear();
    // Text past maxOutput gives kFailed. The deadline passing during the read, or after the pipe
    // closed but before the child exited, gives kTimedOut.
    return reading == Reading::kTooLong || reading == Reading::kBroken ? SandboxOutcome::kFailed
                                                                       : SandboxOutcome::kTimedOut;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kChildAnswered) return SandboxOutcome::kAnswered;
  output.clear();
  if (WIFEXITED(status) && WEXITSTATUS(status) == kChildNotConfined) {
    return SandboxOutcome::kNotStarted;
  }
  // A nonzero exit, or death by a signal such as the CPU limit's, ends here.
  return SandboxOutcome::kFailed;
}

}  // namespace platform::posix
