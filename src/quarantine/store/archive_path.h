// Where an item's archived backup lives in the quarantine folder.
#pragma once

#include <string>
#include <string_view>

namespace quarantine {

// The folder, "quarantine", then the identifier's index text and ".zip", joined
// with the host's separator. A folder that already ends in a separator (or in
// "/", which every host takes) gets no second one.
std::string MakeArchivePath(std::string_view folder, std::string_view idText);

}  // namespace quarantine
