/*
 * Holds open every folder on a path's way down, from the first component below its root to the
 * folder that holds the last component. PathRootLength decides where the walk starts, and
 * ComponentEnd and AfterServerAndShare split the components. Pin opens each prefix in turn without
 * following reparse points and keeps the handles in handles_ until Release or destruction. A
 * junction passes only where IsDataFolderOrAbove accepts it, and any failure closes every handle
 * taken before it.
 */
#include "platform/win32/pinned_folders.h"

#include <string>

#include "platform/locations.h"
#include "platform/path_case.h"
#include "platform/win32/wide.h"

namespace platform::win32 {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The end of the component that starts at `from` (the next separator, or the end).
std::size_t ComponentEnd(std::wstring_view path, std::size_t from) {
  while (from < path.size() && !IsSeparator(path[from])) ++from;
  return from;
}

// "server\share\" after a UNC prefix that ends at `from`.
std::size_t AfterServerAndShare(std::wstring_view path, std::size_t from) {
  const std::size_t server = ComponentEnd(path, from);
  if (server >= path.size()) return path.size();
  const std::size_t share = ComponentEnd(path, server + 1);
  // For \\srv\sh\x with `from` 2, the server ends at 5 and the share at 8, so the root is 9 long;
  // with no separator after the server or the share, the whole path is the root.
  return share < path.size() ? share + 1 : path.size();
}

bool IsDriveRoot(std::wstring_view path, std::size_t at) {
  return path.size() >= at + 3 && path[at + 1] == L':' && IsSeparator(path[at + 2]);
}

}  // namespace

std::size_t PathRootLength(std::wstring_view path) {
  constexpr std::wstring_view kLong = L"\\\\?\\";
  constexpr std::wstring_view kLongUnc = L"\\\\?\\UNC\\";
  if (path.starts_with(kLongUnc)) return AfterServerAndShare(path, kLongUnc.size());
  // A long path that is not a drive path gets no root length here.
  if (path.starts_with(kLong)) return IsDriveRoot(path, kLong.size()) ? kLong.size() + 3 : 0;
  if (IsDriveRoot(path, 0)) return 3;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    return AfterServerAndShare(path, 2);
  }
  if (!path.empty() && IsSeparator(path[0])) return 1;
  return 0;
}

bool IsDataFolderOrAbove(std::wstring_view folder) {
  constexpr std::wstring_view kLong = L"\\\\?\\";
  if (folder.starts_with(kLong) && !folder.starts_with(L"\\\\?\\UNC\\")) {
    folder.remove_prefix(kLong.size());
  }
  const std::string dataFolder = DefaultDataFolder();
  const std::string text = Narrow(folder);
  if (text.size() > dataFolder.size()) return false;
  const std::string_view head = std::string_view(dataFolder).substr(0, text.size());
  // With the data folder under C:\ProgramData, the text C:\ProgramData passes because the next
  // data folder character is a separator; C:\Program fails because the next character is D.
  const bool boundary = text.size() == dataFolder.size() || IsSeparator(dataFolder[text.size()]);
  return boundary && SamePathText(head, text);
}

PinnedFolders::~PinnedFolders() { Release(); }

void PinnedFolders::Release() {
  // Clearing the list lets Pin call this both first and on each failure without closing a handle
  // twice.
  for (HANDLE handle : handles_) ::CloseHandle(handle);
  handles_.clear();
}

Win32Error PinnedFolders::Pin(std::wstring_view path) {
  Release();
  // `last` is the index after the final separator, so the leaf is never opened; a path that ends
  // in a separator pins its last folder too.
  std::size_t last = path.size();
  while (last > 0 && !IsSeparator(path[last - 1])) --last;
  // Reading the folder's entries takes part in the sharing rules (an open for its attributes
  // alone would not) and, without FILE_SHARE_DELETE, keeps others from renaming or removing it.
  constexpr DWORD kAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  // Backup semantics lets CreateFileW open a folder, and opening the reparse point itself keeps a
  // link from being followed to its target.
  constexpr DWORD kFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
  // For C:\a\b\f.txt the walk starts at 3, opens C:\a and then C:\a\b, and stops when `at` reaches
  // 7, where f.txt begins.
  for (std::size_t at = PathRootLength(path); at < last;) {
    const std::size_t end = ComponentEnd(path, at);
    if (end >= last) break;
    const std::wstring folder(path.substr(0, end));
    at = end + 1;
    if (end == 0 || IsSeparator(path[end - 1])) continue;  // doubled separators
    HANDLE handle = ::CreateFileW(folder.c_str(), kAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, kFlags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      Release();
      // A missing folder partway down is reported as a missing path.
      return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
    }
    // The handle is stored before the checks below, so their failures close it with the rest.
    handles_.push_back(handle);
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)) {
      const DWORD error = ::GetLastError();
      Release();
      return error;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      FILE_ATTRIBUTE_TAG_INFO tag;
      // A failed tag query counts as not a junction, so that folder is refused as well.
      const bool isJunction =
          ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
          tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
      if (!isJunction || !IsDataFolderOrAbove(folder)) {
        Release();
        return kErrorCantResolveFilename;
      }
    }
    // This check runs after the reparse test because a junction is also a directory; a plain file
    // partway down ends the walk.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      Release();
      return kErrorPathNotFound;
    }
  }
  return kErrorSuccess;
}

}  // namespace platform::win32
