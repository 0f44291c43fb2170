// The mark beside an upload run's archive: staging folder + ".pending", written before the
// archive exists and removed once the archive is gone (uploaded and deleted) or kept on purpose
// (packed whole with the extract-only option). An archive that a later run finds with its mark
// was left by a run that ended before either, so the archive is removed; an archive without a
// mark was kept and is never touched.
#pragma once

#include <string>

namespace driver {

inline constexpr char kArchiveMarkSuffix[] = ".pending";

// staging folder + ".pending".
std::string ArchiveMarkPath(const std::string& stagingFolder);

// Writes the mark. False, with the reason logged, when it cannot be written: the run must not
// make an archive that a later run could not tell from a kept one.
bool MarkArchivePending(const std::string& stagingFolder);

// Removes the mark, so the archive stays for good. False, with the reason logged, while the mark
// is still there: the items must then not be recorded, since a later run removes the archive.
bool KeepArchive(const std::string& stagingFolder);

// At the end of a run: removes the mark when no archive is left. A mark whose archive is still
// there (one that could not be deleted, or the part of a failed pack) stays, and the next run
// removes both.
void SettleArchiveMark(const std::string& stagingFolder);

}  // namespace driver
