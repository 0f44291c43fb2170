/*
 * Builds a run's default options from the host's quarantine and data folder locations.
 */
#include "driver/run_options.h"

#include "platform/locations.h"

namespace driver {

RunOptions DefaultRunOptions() {
  RunOptions options;
  options.quarantineFolder = platform::DefaultQuarantineFolder();
  options.dataFolder = platform::DefaultDataFolder();
  return options;
}

}  // namespace driver
