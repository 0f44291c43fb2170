// Where the file system calls of posix/ and win32/ ask whether a test made them fail
// (fault_injection_testing.h). While no test armed a fault this is one relaxed atomic load.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/fault_injection_testing.h"
#include "platform/win32_error.h"

namespace platform::fault {

// What a call is to do instead of its work: fail with `error`, or (a write) move only part.
struct Injected {
  Win32Error error = kErrorSuccess;
  bool shortWrite = false;
  bool Fires() const { return error != kErrorSuccess || shortWrite; }
};

extern std::atomic<bool> armed;

Injected CountCall(FaultKind kind);

// Counts one call of `kind` and tells what it is to do; nothing when no fault is armed.
inline Injected Check(FaultKind kind) {
  if (!armed.load(std::memory_order_relaxed)) return {};
  return CountCall(kind);
}

// The error a call of `kind` is to fail with, 0 when it is to run (a short write never applies).
inline Win32Error FailureOf(FaultKind kind) { return Check(kind).error; }

// The part of `size` bytes that a write is to move.
template <typename Size>
Size ShortenedWrite(Size size) {
  return size / 2;
}

}  // namespace platform::fault
