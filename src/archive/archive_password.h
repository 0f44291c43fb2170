// The fixed password of the zips this program reads (archived backups) and writes (submission
// archives): traditional PKWARE encryption.
#pragma once

namespace archive {

inline constexpr char kArchivePassword[] = "pinewood";

}  // namespace archive
