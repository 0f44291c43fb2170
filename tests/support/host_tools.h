// Independent command-line tools (unzip, 7z, sqlite3, gsf...) that tests use to check the
// program's output. They exist on the Linux test machine; under wine they do not, and the checks
// that need them are skipped there.
#pragma once

#include <string>

namespace testing_support {

// True when `name` is a command on this host's PATH (always false on the Windows target).
bool HostToolAvailable(const std::string& name);

// Runs a shell command line; true when it exited with status 0. Quote paths with ShellQuote.
bool RunHostCommand(const std::string& commandLine);

// `text` as one single-quoted POSIX shell word.
std::string ShellQuote(const std::string& text);

}  // namespace testing_support

// Skips the current test when a tool is missing.
#define SKIP_WITHOUT_HOST_TOOL(name)                                                             \
  do {                                                                                           \
    if (!::testing_support::HostToolAvailable(name)) GTEST_SKIP() << (name) << " not available"; \
  } while (0)
