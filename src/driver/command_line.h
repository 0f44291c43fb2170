// Reading and checking the command line.
#pragma once

#include <span>
#include <string>

#include "driver/run_options.h"

namespace driver {

// Fills `options` from `args` (the program name first). Valued options are "--Name=value" with
// the name compared without regard to ASCII case; "--No-Upload" and "--Segregate" are bare
// switches. Logs and returns false at the first argument it does not accept.
bool ParseCommandLine(std::span<const std::string> args, RunOptions& options);

// Checks the combination of options; logs the first rule broken and returns false.
bool ValidateOptions(const RunOptions& options);

}  // namespace driver
