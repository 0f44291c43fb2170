// The operating system's name from an os-release file (see os-release(5)).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform::posix {

// The value of PRETTY_NAME in an os-release text, with its shell quoting removed; empty when the
// text has none.
std::string OsReleasePrettyName(std::string_view text);

// PRETTY_NAME of the first of `files` that can be read (the system's are "/etc/os-release", then
// "/usr/lib/os-release"); empty when none can be read or the one read names none.
std::string ReadOsReleasePrettyName(std::initializer_list<const char*> files);

}  // namespace platform::posix
