// "quarantined_metadata.json": the passes that restore the quarantined items' files into a staging
// folder and describe them. The upload workflow writes one file for every item not sent before;
// the segregate workflow one file per item, in a folder of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "package/backup_handle.h"
#include "platform/registry.h"

namespace package {

inline constexpr std::string_view kMetadataFileName = "quarantined_metadata.json";

// Lists the store's items, loads the sent-GUID cache from the staging folder's parent, and for
// each item not sent before (every item with handle.ignoreSentCache) writes its block into
// `stagingFolder`'s metadata file and restores its files there; an item whose restore succeeds
// joins handle.sentGuids and adds its files to `restoredFileCount` (which starts at 0). With
// handle.writeCacheAfterMetadata the cache is saved once the file is complete.
//
// True when at least one item's files were restored and the metadata file was written
// completely; true with nothing written for an empty store. `nothingToSubmit` is set exactly when
// no item was written (an empty store, or every item sent before) and is clear after a failure.
// A metadata file that cannot be created or written completely fails the pass: false, no item of
// the pass stays in handle.sentGuids and the cache is not saved. The AgentGUID line is read from
// `registry`.
bool WriteItemsMetadata(BackupHandle& handle, const std::string& stagingFolder,
                        bool& nothingToSubmit, std::uint32_t& restoredFileCount,
                        platform::Registry& registry);
// The same on this host's registry.
bool WriteItemsMetadata(BackupHandle& handle, const std::string& stagingFolder,
                        bool& nothingToSubmit, std::uint32_t& restoredFileCount);

// The item at `index` of the listing: creates `root`'s folder named by its GUID without braces
// (handed back in `itemFolder` as soon as it is known, so the caller can remove it whatever
// happens next), restores the item's files there and writes its own metadata file, without the
// AgentGUID line. The sent-GUID set is neither read nor changed. True when the restore succeeded
// and the metadata file was written completely.
bool WriteItemMetadata(BackupHandle& handle, const std::string& root, int index,
                       std::string& itemFolder);

}  // namespace package
