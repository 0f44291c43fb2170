/*
 * Puts a VFS in front of SQLite's default one so that opens, reads, writes and syncs of a database
 * file can be made to fail through the platform's fault seam. Each file SQLite allocates for this
 * VFS is a FaultingFile header followed by the memory the wrapped VFS needs. Open points the
 * header at that memory and opens the real file there. Every method then forwards to the real
 * file, asking the seam first where a fault applies. The wrapped VFS sits in gReal, which all
 * calls share and which InstallFaultingSqliteVfs sets before any file is opened through the
 * wrapper.
 */
#include "faulting_sqlite_vfs.h"

#include <sqlite3.h>

#include "platform/fault_point.h"

namespace fault_testing {
namespace {

using platform::FaultKind;

// The wrapped file lies right after this header in the memory SQLite gives for a file.
struct FaultingFile {
  // Must stay the first member, so the sqlite3_file pointer SQLite passes also points at the whole
  // FaultingFile.
  sqlite3_file base;
  sqlite3_file* real;
};

// The default VFS found at install time; it is null until then, and every forwarder below calls
// through it.
sqlite3_vfs* gReal = nullptr;

// The cast holds because base is the first member of FaultingFile.
sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<FaultingFile*>(file)->real; }

bool Fails(FaultKind kind) { return platform::fault::Check(kind).Fires(); }

// Close asks the seam nothing, so closing is never made to fail here.
int Close(sqlite3_file* file) { return Real(file)->pMethods->xClose(Real(file)); }

int Read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  if (Fails(FaultKind::kReadFile)) return SQLITE_IOERR_READ;
  return Real(file)->pMethods->xRead(Real(file), data, amount, offset);
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  const platform::fault::Injected injected = platform::fault::Check(FaultKind::kWriteFile);
  if (injected.Fires()) {
    // A disk-full fault becomes SQLITE_FULL, the code SQLite gives for a full disk; any other
    // error becomes a plain write I/O error.
    return injected.error == platform::kErrorDiskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE;
  }
  return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
  if (Fails(FaultKind::kFlushFile)) return SQLITE_IOERR_FSYNC;
  return Real(file)->pMethods->xSync(Real(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }

int Unlock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xUnlock(Real(file), level);
}

int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}

int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }

int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }

int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

// Version 3 makes SQLite use the shared-memory and memory-map entries at the end as well as the
// basic file calls.
const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* faulting = reinterpret_cast<FaultingFile*>(file);
  // There are no methods yet, so if the open fails below, SQLite does not call Close on this
  // wrapper.
  faulting->base.pMethods = nullptr;
  faulting->real = reinterpret_cast<sqlite3_file*>(faulting + 1);
  // The fault is checked before the real open, so an injected failure leaves nothing opened that
  // would need closing.
  if (Fails(FaultKind::kOpenFile)) return SQLITE_CANTOPEN;
  const int opened = gReal->xOpen(gReal, name, faulting->real, flags, outFlags);
  // SQLite closes a file whose open failed only when it has methods.
  if (faulting->real->pMethods != nullptr) faulting->base.pMethods = &kMethods;
  return opened;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  return gReal->xDelete(gReal, name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return gReal->xAccess(gReal, name, flags, out);
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return gReal->xFullPathname(gReal, name, size, out);
}

int Randomness(sqlite3_vfs*, int size, char* out) { return gReal->xRandomness(gReal, size, out); }

int Sleep(sqlite3_vfs*, int microseconds) { return gReal->xSleep(gReal, microseconds); }

int CurrentTime(sqlite3_vfs*, double* out) { return gReal->xCurrentTime(gReal, out); }

int GetLastError(sqlite3_vfs*, int size, char* out) {
  return gReal->xGetLastError(gReal, size, out);
}

int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return gReal->xCurrentTimeInt64(gReal, out);
}

sqlite3_vfs gFaulting;

}  // namespace

bool InstallFaultingSqliteVfs() {
  // A second call keeps the first install and reports success.
  if (gReal != nullptr) return true;
  sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
  // The wrapper declares version 2 and forwards xCurrentTimeInt64, which a version-1 VFS does not
  // have.
  if (real == nullptr || real->iVersion < 2) return false;
  gReal = real;
  gFaulting = sqlite3_vfs{};
  gFaulting.iVersion = 2;
  // SQLite allocates this many bytes for each file: room for the header and, right after it, the
  // real file that Open points real at.
  gFaulting.szOsFile = static_cast<int>(sizeof(FaultingFile)) + real->szOsFile;
  gFaulting.mxPathname = real->mxPathname;
  gFaulting.zName = "vaultlift-faulting";
  gFaulting.xOpen = Open;
  gFaulting.xDelete = Delete;
  gFaulting.xAccess = Access;
  gFaulting.xFullPathname = FullPathname;
  gFaulting.xRandomness = Randomness;
  gFaulting.xSleep = Sleep;
  gFaulting.xCurrentTime = CurrentTime;
  gFaulting.xGetLastError = GetLastError;
  gFaulting.xCurrentTimeInt64 = CurrentTimeInt64;
  // The 1 makes this the default VFS, so connections opened without naming a VFS go through the
  // wrapper.
  return sqlite3_vfs_register(&gFaulting, 1) == SQLITE_OK;
}

}  // namespace fault_testing
