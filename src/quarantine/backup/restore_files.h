// Restoring an item's files into a destination folder: each file's bytes come from its archived
// backup (a zip) or its legacy backup (a compound file) and land under the file's bare name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "quarantine/backup/confined_file_writer.h"
#include "quarantine/backup/file_rows.h"
#include "quarantine/backup/link_walk.h"

namespace quarantine {

// Statuses of the restore besides those of the legacy backup (5, 13, 14, 19).
inline constexpr std::uint32_t kRestoreOk = 0;
inline constexpr std::uint32_t kRestoreFailed = 17;

// Told about every file the restore wrote, right after it was written; the metadata writer
// implements it to describe the file.
class RestoredFileListener {
 public:
  virtual void FileRestored(const FileRows& rows, std::size_t rowIndex,
                            const std::string& restoredPath) = 0;

 protected:
  ~RestoredFileListener() = default;
};

// Restores every row's file into `destinationFolder`, in row order. `listener` (may be null) hears
// of each restored file and `restoredCount` is incremented once per restored file (never reset
// here). Returns the status of the last row handled, 0 when there are no rows.
//
// A file lands under the text after the last "\" or "/" of its original path; a name that is
// empty, "." or "..", holds a character Windows forbids or names a Windows device is refused
// (17), so nothing is ever written outside the folder. An archived file is never written over an
// existing one nor through a symbolic link. A second file of the item with a name already
// restored in this call (compared without regard to case, as on Windows) is refused (17) for
// either kind: replacing the first would leave the first one's description beside the second
// one's bytes. A file that the legacy backup says the detection added has nothing to restore:
// the row reports 13 and nothing on disk is touched.
std::uint32_t RestoreFiles(RestoredFileListener* listener, const FileRows& rows,
                           const std::string& destinationFolder, std::uint32_t& restoredCount);

// How the rows of one restore ended. A refused row is one that no later attempt can restore,
// decided by the row alone (a name that cannot be restored or is taken, a kind that is neither
// backup, a file the detection added); a failed row is any other, which a later attempt might
// restore (a backup that cannot be read now, a full disk).
struct RestoreTally {
  std::uint32_t restored = 0;
  std::uint32_t refused = 0;
  std::uint32_t failed = 0;
  bool finished = false;  // every row was handled
};

struct RestoreOptions {
  // Names (compared without regard to case) that the destination folder keeps for other files:
  // a row with such a name is refused.
  std::vector<std::string> reservedNames;
  RestoreTally* tally = nullptr;  // may be null
};

// Where the restore meets the disk; tests replace single members to reach the paths that a real
// disk does not take on demand (a link that appears after the check, a write that fails).
struct RestoreSeams {
  LinkWalkQueries linkWalk = HostLinkWalkQueries();
  // The sink of an archived file's direct extraction into `destination`.
  std::function<std::unique_ptr<ConfinedFileWriter>(const std::string& destination)> directSink =
      [](const std::string& destination) {
        return std::make_unique<ConfinedFileWriter>(destination);
      };
};
std::uint32_t RestoreFiles(RestoredFileListener* listener, const FileRows& rows,
                           const std::string& destinationFolder, std::uint32_t& restoredCount,
                           const RestoreSeams& seams);
std::uint32_t RestoreFiles(RestoredFileListener* listener, const FileRows& rows,
                           const std::string& destinationFolder, std::uint32_t& restoredCount,
                           const RestoreOptions& options, const RestoreSeams& seams = {});

// Extracts the archived file of row `rowIndex` into a new memory stream: 0 with `*stream` set
// (one reference, the caller's), or 17.
std::uint32_t RestoreFileToStream(const FileRows& rows, std::size_t rowIndex,
                                  archive::IStream** stream);

}  // namespace quarantine
