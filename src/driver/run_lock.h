// The runs' lock: one run at a time works in the upload folder (upload runs) or in the folder of
// the per-item archives (per-item runs). It is held from
// before the leftovers of earlier runs are removed until the run ends, so the removal never takes
// what a live run is using, and two runs never read and rewrite the sent-GUID cache at once.
#pragma once

#include <string>

#include "platform/file_lock.h"

namespace driver {

// The lock file in the run's folder; it exists only while a run holds it (or after a killed run,
// until the next one takes it over).
inline constexpr char kRunLockFileName[] = "vaultlift.lock";

// Takes the lock of `folder` without waiting. False, with a log line, when another run
// holds it: that run stops, for a run that hangs (a stalled upload) would otherwise hold up every
// later one, and an unattended run that stops is simply started again later. When the lock file
// cannot be made at all (the name is taken by a folder, the folder is not writable), the failure
// is logged and the result is true with `lock` not held: the run goes on as it would without the
// lock, and removes no leftovers, since it cannot know that it is alone.
bool TakeRunLock(const std::string& folder, platform::FileLock& lock);

}  // namespace driver
