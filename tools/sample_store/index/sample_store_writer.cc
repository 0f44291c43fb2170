#include "sample_store/index/sample_store_writer.h"

#include "sample_store/archived/archived_backup_writer.h"
#include "sample_store/legacy/legacy_backup_writer.h"

namespace sample_store {

bool WriteSampleStore(const std::string& folder, IndexLayout layout,
                      const std::vector<SampleItem>& items, std::string* error) {
  const std::unique_ptr<SampleIndex> index = SampleIndex::Create(folder, layout, error);
  // One transaction for all rows: one sync of the file instead of one per row (minutes for a
  // store of a thousand files).
  if (!index || !index->Execute("BEGIN") || !WriteIndexRows(*index, items, error) ||
      !index->Execute("COMMIT")) {
    if (index && error != nullptr && error->empty()) *error = index->lastError();
    return false;
  }
  return WriteArchivedBackups(items, error) && WriteLegacyBackups(items, error);
}

}  // namespace sample_store
