// This host's system facts and name, checked against the shell's own tools.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/system_info.h"
#include "support/host_tools.h"

namespace {

using testing_support::RunHostCommand;
using testing_support::ShellQuote;

// Sets or removes COMPUTERNAME for one test and restores it after.
class ComputerNameVariable {
 public:
  // saved_ is filled only when the variable exists, so the destructor can tell "was unset" from
  // "was empty" and restores the right one.
  ComputerNameVariable() {
    if (const char* value = ::getenv("COMPUTERNAME")) saved_ = value;
  }
  ~ComputerNameVariable() {
    if (saved_) {
      ::setenv("COMPUTERNAME", saved_->c_str(), 1);
    } else {
      ::unsetenv("COMPUTERNAME");
    }
  }
  void Set(const char* value) { ::setenv("COMPUTERNAME", value, 1); }
  void Unset() { ::unsetenv("COMPUTERNAME"); }

 private:
  std::optional<std::string> saved_;
};

TEST(SystemInfoPosixTest, FactsMatchUnameAndOsRelease) {
  SKIP_WITHOUT_HOST_TOOL("uname");
  const platform::HostSystemFacts facts = platform::ReadHostSystemFacts();
  EXPECT_FALSE(facts.isWindows);
  // ShellQuote makes the shell compare each reported value as a literal string, even when it holds
  // spaces or quotes.
  EXPECT_TRUE(RunHostCommand("test \"$(uname -s)\" = " + ShellQuote(facts.posix.systemName)));
  EXPECT_TRUE(RunHostCommand("test \"$(uname -r)\" = " + ShellQuote(facts.posix.kernelRelease)));
  EXPECT_TRUE(RunHostCommand("test \"$(uname -m)\" = " + ShellQuote(facts.posix.machine)));
  // os-release is sourced in the command substitution's subshell, so its variables do not leak
  // into the rest of the command.
  EXPECT_TRUE(RunHostCommand("test \"$(. /etc/os-release && printf %s \"$PRETTY_NAME\")\" = " +
                             ShellQuote(facts.posix.prettyName)));
}

TEST(SystemInfoPosixTest, ComputerNameFromTheVariableElseTheHostName) {
  ComputerNameVariable variable;
  variable.Set("BUILD-HOST-7");
  // A non-empty variable wins over the host name.
  EXPECT_EQ(platform::ComputerName(), "BUILD-HOST-7");

  // The skip comes after the variable check, so that check still runs on hosts without the
  // hostname tool.
  SKIP_WITHOUT_HOST_TOOL("hostname");
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty" : "unset");
    // An empty variable is treated like an unset one: both fall back to the host name.
    if (empty) {
      variable.Set("");
    } else {
      variable.Unset();
    }
    const std::string name = platform::ComputerName();
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(RunHostCommand("test \"$(hostname)\" = " + ShellQuote(name)));
  }
}

}  // namespace
