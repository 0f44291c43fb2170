/*
 * Creates files and folders, sets attributes and removes files, acting on the entry a path names
 * rather than on any link found there. Every public call first pins the path with a PinnedFolders
 * object and keeps it for the rest of the call. Entries are opened through EntryHandle with
 * FILE_FLAG_OPEN_REPARSE_POINT. Attribute changes refuse reparse points. Replacing a file removes
 * the old entry and then creates the new one with CREATE_NEW. Creation and removal check the test
 * seam's injected failures before touching the disk.
 */
#include <windows.h>

#include "platform/confined_file.h"
#include "platform/file.h"
#include "platform/win32/fault_point_win32.h"
#include "platform/win32/pinned_folders.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::PinnedFolders;
using win32::Wide;

namespace {

// An open of the entry `path` names itself, never what a link there points to.
class EntryHandle {
 public:
  // The open shares read, write and delete, so other open handles do not make it fail; the error
  // is captured right away, before later calls can overwrite GetLastError.
  EntryHandle(const std::wstring& path, DWORD access, DWORD flags)
      : handle_(::CreateFileW(path.c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)),
        error_(handle_ == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS) {}
  ~EntryHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  EntryHandle(const EntryHandle&) = delete;
  EntryHandle& operator=(const EntryHandle&) = delete;

  // ERROR_SUCCESS when the open worked; callers check this before using get().
  Win32Error error() const { return error_; }
  HANDLE get() const { return handle_; }

  // The entry's own attributes (a link's, for a link).
  Win32Error Attributes(DWORD& attributes) const {
    FILE_BASIC_INFO info;
    // Reads through the open handle, so the attributes belong to the entry that was opened, not to
    // whatever now has the name.
    if (!::GetFileInformationByHandleEx(handle_, FileBasicInfo, &info, sizeof info)) {
      return ::GetLastError();
    }
    attributes = info.FileAttributes;
    return kErrorSuccess;
  }

  // Sets the attributes, keeping the times (0 leaves a time as it is).
  Win32Error SetAttributes(DWORD attributes) const {
    FILE_BASIC_INFO info = {};
    // FILE_BASIC_INFO treats 0 attributes as "no change", so an empty set is written as
    // FILE_ATTRIBUTE_NORMAL to actually clear them.
    info.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    if (!::SetFileInformationByHandle(handle_, FileBasicInfo, &info, sizeof info)) {
      return ::GetLastError();
    }
    return kErrorSuccess;
  }

 private:
  HANDLE handle_;
  Win32Error error_;
};

// Removes the file (or the link) `path` names: read-only files too, when `evenReadOnly`.
Win32Error RemoveEntry(const std::wstring& path, bool evenReadOnly) {
  // DELETE access is what the disposition below needs; the attribute rights let a read-only flag
  // be read and cleared on the same handle.
  EntryHandle entry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0);
  if (entry.error() != kErrorSuccess) return entry.error();
  DWORD attributes = 0;
  if (const Win32Error read = entry.Attributes(attributes)) return read;
  // A read-only entry cannot be marked for deletion, so the flag must be cleared first; when that
  // is not allowed, access denied is returned with the entry untouched.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    if (!evenReadOnly) return kErrorAccessDenied;
    const Win32Error cleared =
        entry.SetAttributes(attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (cleared != kErrorSuccess) return cleared;
  }
  // The entry is only marked here; it goes once the last handle closes, which includes this
  // EntryHandle at the end of the function.
  FILE_DISPOSITION_INFO disposition = {TRUE};
  if (!::SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
    return ::GetLastError();
  }
  return kErrorSuccess;
}

// Sets the entry's attributes from its present ones.
template <typename Change>
Win32Error ChangeAttributes(const std::string& path, Change change) {
  const std::wstring wide = Wide(path);
  PinnedFolders folders;
  if (const Win32Error pinned = folders.Pin(wide)) return pinned;
  // FILE_FLAG_BACKUP_SEMANTICS lets the open succeed on a directory, so folders can have their
  // attributes changed too.
  EntryHandle entry(wide, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
  if (entry.error() != kErrorSuccess) return entry.error();
  DWORD attributes = 0;
  if (const Win32Error read = entry.Attributes(attributes)) return read;
  // Attributes are never given through a link of that name.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return kErrorCantResolveFilename;
  // `change` gets the present attributes and returns the full new set, which SetAttributes writes.
  return entry.SetAttributes(change(attributes));
}

}  // namespace

Win32Error CreateConfinedFile(const std::string& path, FileAccess access,
                              FileDisposition disposition, unsigned share, std::uint32_t attributes,
                              File& file) {
  // Only the creating dispositions are accepted; opening an existing entry is not offered here.
  if (disposition != FileDisposition::kCreateNew && disposition != FileDisposition::kCreateAlways) {
    return kErrorInvalidParameter;
  }
  // Any access other than the first three falls to FILE_APPEND_DATA, which is kAppend.
  const DWORD desired = access == FileAccess::kRead        ? GENERIC_READ
                        : access == FileAccess::kWrite     ? GENERIC_WRITE
                        : access == FileAccess::kReadWrite ? GENERIC_READ | GENERIC_WRITE
                                                           : FILE_APPEND_DATA;
  const DWORD shareMode = ((share & kShareRead) ? FILE_SHARE_READ : 0) |
                          ((share & kShareWrite) ? FILE_SHARE_WRITE : 0) |
                          ((share & kShareDelete) ? FILE_SHARE_DELETE : 0);
  // The injected failure comes before the path is pinned, so a test sees the same error a failed
  // open would give.
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kOpenFile)) return injected;
  const std::wstring wide = Wide(path);
  PinnedFolders folders;
  if (const Win32Error pinned = folders.Pin(wide)) return pinned;
  const DWORD fileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  // A new file is made only where no entry is: replacing one removes the entry itself first (a
  // link goes, not what it points to), and a name taken again meanwhile fails.
  HANDLE handle =
      ::CreateFileW(wide.c_str(), desired, shareMode, nullptr, CREATE_NEW, fileAttributes, nullptr);
  // Only kCreateAlways retries, and only once: the existing entry is removed without touching a
  // read-only one, then CREATE_NEW is tried again; if the name was taken again meanwhile, the
  // second open fails.
  if (handle == INVALID_HANDLE_VALUE && disposition == FileDisposition::kCreateAlways &&
      ::GetLastError() == ERROR_FILE_EXISTS) {
    // Passing false means a read-only file is not replaced; the caller gets access denied.
    if (const Win32Error removed = RemoveEntry(wide, false)) return removed;
    handle = ::CreateFileW(wide.c_str(), desired, shareMode, nullptr, CREATE_NEW, fileAttributes,
                           nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  // The File takes ownership of the handle; no disk-file check is made here, since CREATE_NEW only
  // ever makes a new file.
  file = File(reinterpret_cast<File::NativeHandle>(handle));
  return kErrorSuccess;
}

Win32Error MakeConfinedDirectory(const std::string& path) {
  const std::wstring wide = Wide(path);
  PinnedFolders folders;
  if (const Win32Error pinned = folders.Pin(wide)) return pinned;
  // CreateDirectoryW fails with ERROR_ALREADY_EXISTS for an existing entry, so an existing folder
  // is reported, not reused.
  if (::CreateDirectoryW(wide.c_str(), nullptr)) return kErrorSuccess;
  return ::GetLastError();
}

Win32Error SetConfinedFileAttributes(const std::string& path, std::uint32_t attributes) {
  // The present attributes are ignored; the given set replaces them whole, and 0 becomes
  // FILE_ATTRIBUTE_NORMAL in SetAttributes.
  return ChangeAttributes(path, [attributes](DWORD) { return static_cast<DWORD>(attributes); });
}

Win32Error SetConfinedReadOnly(const std::string& path, bool readOnly) {
  return ChangeAttributes(path, [readOnly](DWORD attributes) {
    // Only the read-only bit changes; every other attribute is kept as read.
    return readOnly ? (attributes | FILE_ATTRIBUTE_READONLY)
                    : (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  });
}

Win32Error RemoveConfinedFile(const std::string& path) {
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kRemoveFile)) return injected;
  const std::wstring wide = Wide(path);
  PinnedFolders folders;
  if (const Win32Error pinned = folders.Pin(wide)) return pinned;
  // Removal clears a read-only flag first, unlike the replacement step in CreateConfinedFile.
  return RemoveEntry(wide, true);
}

}  // namespace platform
