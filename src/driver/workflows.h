// The two collection workflows a run can take.
#pragma once

#include "driver/run_options.h"

namespace driver {

// Collects every item not sent before into one archive and uploads it. True on success.
bool RunUploadWorkflow(const RunOptions& options);

// Builds one archive per item and uploads nothing. True on success.
bool RunSegregateWorkflow(const RunOptions& options);

}  // namespace driver
