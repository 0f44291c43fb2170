#include "driver/workflows.h"

namespace driver {

// The collection itself is not built yet: both workflows report failure, so a run can never
// claim a success it did not have.
bool RunUploadWorkflow(const RunOptions&) { return false; }

bool RunSegregateWorkflow(const RunOptions&) { return false; }

}  // namespace driver
