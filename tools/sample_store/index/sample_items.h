// Made-up quarantine items for a sample store: the index rows of each item,
// with the bytes of its files so that the backup writers can store them.
#pragma once

#include <string>
#include <vector>

#include "sample_store/index/sample_index.h"

namespace sample_store {

struct SampleFile {
  FileRow row;
  std::string content;  // what the file held before it was quarantined
  // The name the archived backup stores the file under; empty: the member naming rule's name
  // of the original path. (The host product may store another letter case.)
  std::string memberName;
  // The legacy backup's description says that the detection added this file.
  bool wasAdded = false;
  // The name under which the restore leaves this file's bytes in its destination folder; empty
  // when the restore refuses or skips the file (an earlier file of the item took its name too).
  std::string restoredAs;
};

struct SampleItem {
  ItemRow item;
  std::vector<SampleFile> files;
  std::vector<RegistryRow> registry;
  std::vector<CustomStreamRow> streams;
  VersionRow version;
};

// The index form of the n-th sample identifier.
std::string SampleGuid(int n);

// `count` items for the quarantine folder `folder`. Even items keep their two
// files in the archived backup (folder, "quarantine", guid + ".zip"); odd
// items in a legacy backup file (folder, guid + ".bup"). Every item has a
// registry value in the 64-bit view, a registry key in the 32-bit view, a
// custom stream and a version row.
std::vector<SampleItem> PlanSampleItems(const std::string& folder, int count);

// Writes every row of `items` into the index; false with `error` set at the
// first row that fails.
bool WriteIndexRows(SampleIndex& index, const std::vector<SampleItem>& items, std::string* error);

}  // namespace sample_store
