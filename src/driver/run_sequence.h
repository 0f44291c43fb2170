// One run of the program, from the command line to the exit code.
#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <string>

#include "driver/run_options.h"
#include "platform/win32_error.h"

namespace driver {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// What a run needs from outside; the defaults are the real ones. Tests replace single members.
struct RunDependencies {
  std::function<platform::Win32Error(const std::string&)> makeDirectory;
  // The data folder's real path (platform::RealPath), taken once it exists.
  std::function<platform::Win32Error(const std::string& path, std::string& resolved)> realPath;
  std::function<bool()> callerIsAdministrator;
  std::function<bool(const RunOptions&)> uploadWorkflow;
  std::function<bool(const RunOptions&)> segregateWorkflow;
  std::ostream* standardOutput;  // only --help and --version write here

  RunDependencies();
};

// Runs the program with `args` (the program name first) and returns the exit code.
int RunVaultlift(std::span<const std::string> args, const RunDependencies& dependencies = {});

}  // namespace driver
