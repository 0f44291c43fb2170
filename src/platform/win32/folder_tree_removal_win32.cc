#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <string>

#include "platform/folder_tree_removal.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::Wide;

Win32Error RemoveFolderContents(const std::string& folder) {
  // The shell takes a list of names ended by an empty one: two terminating nulls.
  std::wstring from = Wide(folder + "\\*.*");
  from.push_back(L'\0');
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  const int result = ::SHFileOperationW(&operation);
  if (result != 0) return static_cast<Win32Error>(result);
  return operation.fAnyOperationsAborted ? kErrorAccessDenied : kErrorSuccess;
}

}  // namespace platform
