#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <string>

#include "platform/folder_tree_removal.h"
#include "platform/win32/fault_point_win32.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::Wide;

Win32Error RemoveFolderContents(const std::string& folder) {
  // The shell reports nothing for a pattern in a missing folder (under wine); a missing folder
  // is an error here as on every target.
  const DWORD attributes = ::GetFileAttributesW(Wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return kErrorDirectory;
  // The shell removes the whole tree in one call, counted as one file removed.
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kRemoveFile)) return injected;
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
