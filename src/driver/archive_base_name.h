// The name of an upload run's staging folder: "vlift_" + twelve upper-case hexadecimal digits of
// a fresh GUID + "_" + MMDDYY + "_" + HHMMSS (local time).
#pragma once

#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/guid.h"

namespace driver {

// Attempts after which MakeArchiveBaseName gives up while a file holds every name it tried.
inline constexpr int kMostBaseNameAttempts = 99999;

// Where the name's parts come from; tests replace them.
struct BaseNameSources {
  std::function<platform::Guid()> newGuid;
  std::function<platform::LocalTime()> now;
};

// The host's: platform::CreateGuid (all zero bytes if it fails) and platform::LocalTimeNow.
BaseNameSources HostBaseNameSources();

// The base name for the GUID and time given.
std::string ArchiveBaseName(const platform::Guid& guid, const platform::LocalTime& time);

// `folderUtf8` joined with a fresh base name, in `pathUtf8`. The GUID is made once; while a file
// (not a folder) holds the name, the clock is read again, up to kMostBaseNameAttempts times.
// False, with `pathUtf8` empty, when no free name was found.
bool MakeArchiveBaseName(const std::string& folderUtf8, std::string& pathUtf8);
bool MakeArchiveBaseName(const std::string& folderUtf8, std::string& pathUtf8,
                         const BaseNameSources& sources);

}  // namespace driver
