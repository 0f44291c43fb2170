// Creating, changing and removing a file in a folder that no symbolic link can redirect: the
// restore examines the destination's folders first and creates the file afterwards, and a link
// put into the path between the two steps must not move the file elsewhere.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace platform {

// Creates the file `path` (its folder is the text before the last separator, in the long form
// when the caller needs it) with `attributes` (FILE_ATTRIBUTE_* bits) and opens it.
// `disposition` is kCreateNew (fails with kErrorFileExists when the name is taken) or
// kCreateAlways (replaces a file of that name).
//
// Every folder of the path is reached from the root (or from the working folder for a relative
// path) without following a link, and a link anywhere in the path makes the call fail
// (kErrorCantResolveFilename), with nothing created. kCreateAlways first removes the entry that
// holds the name, never following it, then makes the file anew. POSIX: the folders are opened
// one by one and the file is made in the last one with O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600
// (0400 when the read-only attribute is asked for). Windows: the folders are held open without
// sharing deletion, so that none can be renamed or replaced while CreateFileW (CREATE_NEW, these
// values) makes the file.
Win32Error CreateConfinedFile(const std::string& path, FileAccess access,
                              FileDisposition disposition, unsigned share, std::uint32_t attributes,
                              File& file);

// Makes the folder `path` (mode 0700 on POSIX) in its parent folder, reached as above: a link
// anywhere above it makes the call fail, with nothing created. Windows: CreateDirectoryW while
// the folders above are held.
Win32Error MakeConfinedDirectory(const std::string& path);

// Gives the file `path` the attributes, on the file reached through the same link-free folders,
// never through a link (a link of that name fails). POSIX hosts keep only the read-only bit (the
// owner's write bit).
Win32Error SetConfinedFileAttributes(const std::string& path, std::uint32_t attributes);

// Sets or clears the read-only attribute of the file `path`, keeping its other attributes, on the
// file reached through link-free folders as above. POSIX: the owner's write bit.
Win32Error SetConfinedReadOnly(const std::string& path, bool readOnly);

// Removes the file `path`, even a read-only one (a file the caller itself made and must not
// leave behind), in the link-free folder; a link of that name is removed itself.
Win32Error RemoveConfinedFile(const std::string& path);

}  // namespace platform
