// A helper program a test starts (a server on 127.0.0.1) and always stops again: the destructor
// asks it to end (SIGTERM), waits a bounded time, and kills it when it is still there.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
 public:
  // Starts argv[0] (a path) with the rest as arguments; input from /dev/null, output and errors
  // appended to `logFile`.
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& logFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // True while the program has not ended.
  bool Running();
  // SIGTERM, up to `grace` to end, then SIGKILL; reaps the process. Safe to call twice.
  void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

 private:
  pid_t pid_ = -1;
};

// Waits (polling, at most `limit`) until `path` exists; false when the limit passed or `child`
// ended first.
bool WaitForFile(const std::filesystem::path& path, ChildProcess& child,
                 std::chrono::milliseconds limit);

// A TCP port on 127.0.0.1 that was free a moment ago (for programs that need a port number in
// their configuration).
int FreeLoopbackPort();

}  // namespace testing_support
