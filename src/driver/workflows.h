// The two collection workflows a run can take.
#pragma once

#include <functional>
#include <string>

#include "driver/run_options.h"

namespace driver {

// The folders below the data folder.
inline constexpr char kUploadFolderName[] = "Upload";
inline constexpr char kExtractedItemsFolderName[] = "ExtractedItems";

// Sends the archive at the path given; true when the endpoint accepted it.
using ArchiveUploader = std::function<bool(const RunOptions&, const std::string& zipPath)>;

// Collects every item not sent before into one archive under "Upload" and, unless
// options.noUpload, uploads it with `uploader` (UploadArchive by default) and deletes it. The
// items are recorded as sent only once the endpoint accepted the archive (with noUpload: once it
// was packed). True on success, also when there was nothing new.
bool RunUploadWorkflow(const RunOptions& options);
bool RunUploadWorkflow(const RunOptions& options, const ArchiveUploader& uploader);

// Builds one archive per item under "ExtractedItems", skipping items whose archive exists, and
// uploads nothing. True when the last item succeeded (or the store is empty).
bool RunSegregateWorkflow(const RunOptions& options);

}  // namespace driver
