/*
 * Fixed Windows answers for the path separator, the longest file name and the default quarantine
 * and data folders.
 */
#include "platform/locations.h"
#include "platform/text.h"

namespace platform {

const char kHostPathSeparator = '\\';

// The limit counts UTF-16 units, so a name of 255 units fits and one of 256 does not.
bool FitsHostFileNameLength(std::string_view utf8Name) { return Utf16Length(utf8Name) <= 255; }

std::string DefaultQuarantineFolder() { return "C:\\Quarantine"; }

std::string DefaultDataFolder() { return "C:\\ProgramData\\Brelmor\\Vaultlift"; }

}  // namespace platform
