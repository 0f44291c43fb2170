/*
 * Builds staging folder names from six GUID bytes and the local time. It picks one that no file in
 * a given folder holds, reading the clock again between attempts. The GUID and the clock come
 * through BaseNameSources, so both can be fixed.
 */
#include "driver/archive_base_name.h"

#include <cstdio>

#include "platform/file.h"
#include "platform/locations.h"

namespace driver {
namespace {

// Two decimal digits of `value` (its last two).
std::string TwoDigits(int value) {
  char text[3];
  // The double modulo keeps the result in 0..99 even for negatives: 2024 gives "24", and -3 gives
  // (-3 + 100) % 100 = 97.
  std::snprintf(text, sizeof text, "%02d", ((value % 100) + 100) % 100);
  return text;
}

// "vlift_" + bytes 10 to 15 of the GUID as upper-case hexadecimal digits + "_".
std::string BaseNamePrefix(const platform::Guid& guid) {
  std::string prefix = "vlift_";
  // Bytes 10 to 15, each as two upper-case digits, give the twelve hex characters.
  for (std::size_t i = 10; i < 16; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(guid.bytes[i]));
    prefix += digits;
  }
  return prefix + "_";
}

std::string DateAndTime(const platform::LocalTime& time) {
  // Month, day, year: 5 March 2024 at 14:07:09 gives "030524_140709".
  return TwoDigits(time.month) + TwoDigits(time.day) + TwoDigits(time.year) + "_" +
         TwoDigits(time.hour) + TwoDigits(time.minute) + TwoDigits(time.second);
}

}  // namespace

BaseNameSources HostBaseNameSources() {
  return {[] {
            platform::Guid guid;
            if (platform::CreateGuid(guid) != platform::kErrorSuccess) guid = {};
            return guid;
          },
          platform::LocalTimeNow};
}

std::string ArchiveBaseName(const platform::Guid& guid, const platform::LocalTime& time) {
  return BaseNamePrefix(guid) + DateAndTime(time);
}

bool MakeArchiveBaseName(const std::string& folderUtf8, std::string& pathUtf8,
                         const BaseNameSources& sources) {
  // The GUID part is fixed for every attempt; only the time part can differ between attempts.
  const std::string prefix = BaseNamePrefix(sources.newGuid());
  for (int attempt = 0; attempt < kMostBaseNameAttempts; ++attempt) {
    const std::string path =
        platform::JoinHostPath(folderUtf8, prefix + DateAndTime(sources.now()));
    platform::PathInfo info;
    // Nothing there, or a folder (which the caller's create then refuses): the name is taken.
    if (platform::GetPathInfo(path, info) != platform::kErrorSuccess || info.isDirectory) {
      pathUtf8 = path;
      return true;
    }
  }
  pathUtf8.clear();
  return false;
}

bool MakeArchiveBaseName(const std::string& folderUtf8, std::string& pathUtf8) {
  return MakeArchiveBaseName(folderUtf8, pathUtf8, HostBaseNameSources());
}

}  // namespace driver
