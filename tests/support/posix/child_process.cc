/*
 * Starts a helper program with posix_spawn, with stdin from /dev/null and stdout and stderr
 * appended to a log file, and keeps its process id until the child is reaped. Running polls with
 * waitpid and clears the id once the child has exited. Stop sends SIGTERM, falls back to SIGKILL
 * after a grace period, and is also called by the destructor. WaitForFile polls for a file the
 * child should write and gives up early if the child exits. FreeLoopbackPort lets the kernel pick
 * an unused loopback port.
 */
#include "support/posix/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

// Passed to posix_spawn so the child gets the test's environment.
extern char** environ;

namespace testing_support {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& logFile) {
  // Nothing is spawned for an empty argv.
  if (argv.empty()) return;
  std::vector<char*> arguments;
  // posix_spawn wants char* elements; the strings in argv outlive the call.
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The dup2 runs after the open, so stderr goes to the same log file as stdout.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // The child starts with no signal blocked, whatever the test's threads do.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // posix_spawn takes arguments[0] as a path and does not search PATH. On failure pid_ keeps its
  // earlier value.
  if (posix_spawn(&pid, arguments[0], &actions, &attributes, arguments.data(), environ) == 0) {
    pid_ = pid;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs. It returns the pid once the child has
  // exited and has been reaped.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Polls every 20 ms for the child to exit on its own until the grace period runs out.
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Running()) return;
    std::this_thread::sleep_for(kPollInterval);
  }
  // After SIGKILL the blocking waitpid reaps the child, so no zombie is left.
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool WaitForFile(const std::filesystem::path& path, ChildProcess& child,
                 std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ignored;
    // The error_code form treats a failed check as "not there yet" instead of throwing.
    if (std::filesystem::exists(path, ignored)) return true;
    if (!child.Running()) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

int FreeLoopbackPort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(socket);
  // 0 when socket, bind or getsockname fails.
  return port;
}

}  // namespace testing_support
