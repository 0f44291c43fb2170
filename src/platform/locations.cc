/*
 * Joins a folder and a name into a host path, and builds the default log path from the data
 * folder.
 */
#include "platform/locations.h"

namespace platform {

std::string JoinHostPath(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  // An empty folder adds no separator, so joining "" and "log.txt" gives just "log.txt".
  if (!joined.empty() && joined.back() != kHostPathSeparator) joined += kHostPathSeparator;
  joined += name;
  return joined;
}

std::string DefaultLogFilePath() { return JoinHostPath(DefaultDataFolder(), "log.txt"); }

}  // namespace platform
