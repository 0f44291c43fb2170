#include "sample_store/index/sample_store_writer.h"

#include "sample_store/archived/archived_backup_writer.h"
#include "sample_store/legacy/legacy_backup_writer.h"

namespace sample_store {

bool WriteSampleStore(const std::string& folder, IndexLayout layout,
                      const std::vector<SampleItem>& items, std::string* error) {
  const std::unique_ptr<SampleIndex> index = SampleIndex::Create(folder, layout, error);
  if (!index || !WriteIndexRows(*index, items, error)) return false;
  return WriteArchivedBackups(items, error) && WriteLegacyBackups(items, error);
}

}  // namespace sample_store
