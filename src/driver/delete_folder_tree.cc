#include "driver/delete_folder_tree.h"

#include "base/long_path_form.h"
#include "platform/file.h"
#include "platform/folder_tree_removal.h"

namespace driver {

platform::Win32Error DeleteFolderTree(const std::string& folder) {
  if (folder.empty()) return platform::kErrorInvalidParameter;
  const platform::Win32Error emptied = platform::RemoveFolderContents(folder);
  // The shell may report an error for a folder that had nothing to delete: the folder itself
  // still goes when it is empty, and an emptying error is kept when it is not.
  const platform::Win32Error removed =
      platform::RemoveEmptyDirectory(base::LongPathForm(folder, base::kMaxPathLimit));
  if (removed == platform::kErrorSuccess) return platform::kErrorSuccess;
  return emptied != platform::kErrorSuccess ? emptied : removed;
}

}  // namespace driver
