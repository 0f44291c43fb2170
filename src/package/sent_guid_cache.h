// "guid_cache.txt": the items already submitted, one GUID text a line, kept in the backup
// handle's `sentGuids` while a run works.
#pragma once

#include <string>
#include <string_view>

#include "package/backup_handle.h"

namespace package {

inline constexpr std::string_view kSentGuidCacheFileName = "guid_cache.txt";

// Replaces handle.sentGuids with the lines of "guid_cache.txt" in `folder` when the file can be
// opened and read; otherwise the set keeps what it held. Lines end in LF or CR LF and are taken
// as they are otherwise (UTF-8, not trimmed; an empty line is an empty entry). Does nothing when
// `folder` is empty. Trailing ".." components of `folder` are resolved in its text.
void LoadSentGuids(BackupHandle& handle, const std::string& folder);

// Writes handle.sentGuids, in set order, each followed by CR LF, to "guid_cache.txt" in `folder`.
// The old file is replaced whole or not at all: the text goes to a temporary file beside it,
// which is flushed to disk and then renamed over it. A failure is logged, removes the temporary
// file, leaves the old one as it was and returns false. Does nothing (false) when `folder` is
// empty. Trailing ".." components of `folder` are resolved in its text.
bool SaveSentGuids(const BackupHandle& handle, const std::string& folder);

}  // namespace package
