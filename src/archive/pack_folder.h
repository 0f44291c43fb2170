// The submission archive: every file directly in a folder, packed into folder + ".zip" (added to
// when that archive exists), deflated and encrypted with the archive password.
#pragma once

#include <string>

#include "archive/stream.h"

namespace archive {

// Results of PackFolder and AddFileToArchive.
inline constexpr int kPackSucceeded = 0;
inline constexpr int kPackRefused = 1;  // no folder (or path), or no open store
inline constexpr int kPackFailed = 9;

// Packs the files found directly in `folder` (not its subfolders) into folder + ".zip", holding
// the store lock throughout. `store` is the run's open store, only tested for null. 0 when every
// file was packed (also when there was none: no archive is created then), 1 when refused, 9 when
// the folder cannot be listed or any file failed; the other files are packed all the same.
int PackFolder(const std::string& folder, const void* store);

// Adds the file at `filePath` to the archive at `archivePath` as a member named after the file,
// creating the archive when needed: 0, 1 (a path is empty) or 9 (failure).
int AddFileToArchive(const std::string& filePath, const std::string& archivePath);

// Adds the stream's data as the member `memberName` (passed through MakeZipEntryName) to the
// archive at `archivePath`, creating it when needed. True when the member was written whole.
bool AddStreamToArchive(IStream* stream, const std::string& memberName,
                        const std::string& archivePath);

}  // namespace archive
