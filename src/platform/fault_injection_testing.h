// Test seam of the file system calls; the program never calls it.
//
// A test arms one fault: the k-th call of one kind made from then on fails with the Win32 error
// that the real failure gives (or, for a write, moves only part of its data), while the calls
// before and after it run as usual. Every kind counts its calls while armed, so a test also learns
// how many calls of each kind a run made and whether the fault was reached. Nothing is counted
// and nothing fails while nothing is armed.
#pragma once

#include <cstdint>

#include "platform/win32_error.h"

namespace platform {

// The calls that can be made to fail. Each counts one system call.
enum class FaultKind {
  kOpenFile,         // a file opened or created (OpenFile, CreateConfinedFile, StreamFile::Open)
  kReadFile,         // one read of an open file
  kWriteFile,        // one write to an open file (WriteAll counts each write it makes)
  kFlushFile,        // FlushToDisk
  kRename,           // RenameReplacing
  kMakeDirectory,    // one folder made (MakeDirectory; each folder CreateDirectoryTree makes)
  kRemoveFile,       // one file removed (RemoveFile, RemoveConfinedFile, in RemoveFolderContents)
  kRemoveDirectory,  // one folder removed (RemoveEmptyDirectory, in RemoveFolderContents)
  kListDirectory,    // a directory search started
};
inline constexpr int kFaultKindCount = 9;

// A short name of the kind, for test messages ("open", "write"...).
const char* FaultKindName(FaultKind kind);

struct InjectedFault {
  FaultKind kind = FaultKind::kWriteFile;
  // The call that fails, counted from 1 after arming; 0 arms counting only (nothing fails).
  std::uint64_t call = 0;
  // What the failing call reports (kErrorDiskFull, kErrorIoDevice, kErrorAccessDenied...).
  Win32Error error = kErrorDiskFull;
  // kWriteFile only: instead of failing, the call writes the first half of its data and reports
  // that it moved only that much, as a write interrupted by a full disk does.
  bool shortWrite = false;
  // Every later call of the kind fails too, as on a disk that stays full.
  bool lasting = false;
};

// Arms `fault` for the calls made from now on, in any thread; the counts start at 0.
void ArmFaultForTesting(const InjectedFault& fault);

// Disarms the fault; the counts and whether it was reached stay readable.
void DisarmFaultForTesting();

// The calls of `kind` made since the fault was last armed (up to its disarming).
std::uint64_t FaultKindCallsForTesting(FaultKind kind);

// Whether the armed fault's call was made (and failed).
bool FaultReachedForTesting();

}  // namespace platform
