// The program's default folders and files on this host.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The separator of host paths.
extern const char kHostPathSeparator;

// `folder` + separator + `name`, with no doubled separator when `folder` already ends in one.
std::string JoinHostPath(std::string_view folder, std::string_view name);

// Whether the host's file systems take a file name this long: 255 UTF-16 code units on Windows,
// 255 bytes of UTF-8 on POSIX hosts.
bool FitsHostFileNameLength(std::string_view utf8Name);

// Where the host product keeps its quarantine store by default.
std::string DefaultQuarantineFolder();

// The program's own working folder. Windows: "C:\ProgramData\Brelmor\Vaultlift". POSIX: the
// first entry of $STATE_DIRECTORY when set (systemd's StateDirectory=), else
// "/var/lib/vaultlift".
std::string DefaultDataFolder();

// "log.txt" in the default data folder.
std::string DefaultLogFilePath();

}  // namespace platform
