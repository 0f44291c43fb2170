#include "platform/locations.h"

namespace platform {

const char kHostPathSeparator = '\\';

std::string DefaultQuarantineFolder() { return "C:\\Quarantine"; }

std::string DefaultDataFolder() { return "C:\\ProgramData\\Brelmor\\Vaultlift"; }

}  // namespace platform
