/*
 * Builds an item's zip path from the folder, a "quarantine" folder under it, and the identifier
 * text with ".zip" appended; for idText "7" the file name is "7.zip".
 */
#include "quarantine/store/archive_path.h"

#include "platform/locations.h"

namespace quarantine {

std::string MakeArchivePath(std::string_view folder, std::string_view idText) {
  std::string archives;
  if (!folder.empty() && folder.back() == '/') {
    archives.assign(folder).append("quarantine");
  } else {
    archives = platform::JoinHostPath(folder, "quarantine");
  }
  std::string name(idText);
  name += ".zip";
  return platform::JoinHostPath(archives, name);
}

}  // namespace quarantine
