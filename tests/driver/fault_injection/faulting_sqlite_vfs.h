// SQLite's own file calls made to fail with the platform's fault seam: a VFS that wraps the
// default one becomes the default, and each open, read, write and sync of the index asks the seam
// first (as the kinds open, read, write and flush), so that a test's k-th call of a kind may be
// one that SQLite makes.
#pragma once

namespace fault_testing {

// Puts the wrapping VFS in front of the default one; once per process. False when SQLite refuses.
bool InstallFaultingSqliteVfs();

}  // namespace fault_testing
