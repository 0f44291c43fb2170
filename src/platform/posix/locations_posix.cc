#include <cstdlib>
#include <string_view>

#include "platform/locations.h"

namespace platform {

const char kHostPathSeparator = '/';

bool FitsHostFileNameLength(std::string_view utf8Name) { return utf8Name.size() <= 255; }

std::string DefaultQuarantineFolder() { return "/var/lib/brelmor/quarantine"; }

std::string DefaultDataFolder() {
  // systemd passes StateDirectory= as a colon-separated list; the first entry is ours.
  if (const char* state = std::getenv("STATE_DIRECTORY"); state != nullptr && *state != '\0') {
    std::string_view first = state;
    first = first.substr(0, first.find(':'));
    if (!first.empty()) return std::string(first);
  }
  return "/var/lib/vaultlift";
}

}  // namespace platform
