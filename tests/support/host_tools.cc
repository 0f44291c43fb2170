#include "support/host_tools.h"

#include <cstdlib>

namespace testing_support {

bool HostToolAvailable(const std::string& name) {
  // On Windows this reaches cmd.exe, which has no "command -v": the answer is false there.
  return std::system(("command -v " + ShellQuote(name) + " >/dev/null 2>&1").c_str()) == 0;
}

bool RunHostCommand(const std::string& commandLine) {
  return std::system(commandLine.c_str()) == 0;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace testing_support
