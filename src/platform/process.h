// Facts about the running process.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The process arguments as UTF-8, the program name first. On Windows they are read from the
// wide command line, so names outside the ANSI code page survive; `argv` is used elsewhere.
std::vector<std::string> ProcessArguments(int argc, char** argv);

// The full path of the running executable (the module file name; /proc/self/exe on Linux), empty
// when it cannot be read.
std::string RunningExecutablePath();

}  // namespace platform
