// A whole sample quarantine folder: the index with the items' rows and the backups that hold
// their files.
#pragma once

#include <string>
#include <vector>

#include "sample_store/index/sample_index.h"
#include "sample_store/index/sample_items.h"

namespace sample_store {

// Creates `folder` with a new "Quarantine.db" of `layout` holding every row of `items`, the
// archived backup of each archived item and the legacy backup file of each legacy one. False with
// `error` set at the first step that fails (also when the folder already holds an index).
bool WriteSampleStore(const std::string& folder, IndexLayout layout,
                      const std::vector<SampleItem>& items, std::string* error = nullptr);

}  // namespace sample_store
