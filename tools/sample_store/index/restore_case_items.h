// Two made-up items whose files meet every case the restore must handle: one kept in an archived
// backup, one in a legacy backup file. Each file says under which name its bytes are expected
// back (SampleFile::restoredAs), so that tests and end-to-end runs can check the restore.
#pragma once

#include <string>
#include <vector>

#include "sample_store/index/sample_items.h"

namespace sample_store {

// The items, numbered `firstNumber` (archived) and `firstNumber` + 1 (legacy), for the quarantine
// folder `folder`. Their files hold: non-ASCII names, a zip member stored in another letter case
// (ASCII and non-ASCII), an empty file, sizes that are multiples of 4096, a file the detection
// added, two files with the same name, and hostile names ("a/../../../x.txt", "host.txt:evil",
// "..", an empty name, a relative path, device names, a control character, ".. ", a long path
// prefix, a name of 300 characters).
std::vector<SampleItem> PlanRestoreCaseItems(const std::string& folder, int firstNumber);

}  // namespace sample_store
