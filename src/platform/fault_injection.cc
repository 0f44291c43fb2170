// The counting behind the test seam of fault_injection_testing.h, shared by both targets.
#include <array>
#include <mutex>

#include "platform/fault_point.h"

namespace platform {
namespace fault {

std::atomic<bool> armed{false};

namespace {

// Every field is read and changed only under the mutex; calls holds one count per FaultKind,
// indexed by its value.
struct State {
  std::mutex mutex;
  InjectedFault fault;
  std::array<std::uint64_t, kFaultKindCount> calls{};
  bool reached = false;
};

// A function-local static, built on first use from any thread.
State& Shared() {
  static State state;
  return state;
}

}  // namespace

Injected CountCall(FaultKind kind) {
  State& state = Shared();
  const std::lock_guard<std::mutex> lock(state.mutex);
  // Nothing is counted while disarmed; an empty Injected means the call runs as usual.
  if (!armed.load(std::memory_order_relaxed)) return {};
  // The count rises for every kind, not only the armed one, so tests can read how many calls of
  // each kind a run made.
  const std::uint64_t call = ++state.calls[static_cast<int>(kind)];
  if (kind != state.fault.kind || state.fault.call == 0) return {};
  // With call 3, only the third call fails; with lasting also set, the fourth, fifth and later
  // calls fail too.
  if (call != state.fault.call && !(state.fault.lasting && call > state.fault.call)) return {};
  state.reached = true;
  Injected injected;
  // shortWrite applies to writes only; for any other kind the armed error is returned instead.
  if (state.fault.shortWrite && kind == FaultKind::kWriteFile) {
    injected.shortWrite = true;
  } else {
    injected.error = state.fault.error;
  }
  return injected;
}

}  // namespace fault

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kOpenFile:
      return "open";
    case FaultKind::kReadFile:
      return "read";
    case FaultKind::kWriteFile:
      return "write";
    case FaultKind::kFlushFile:
      return "flush";
    case FaultKind::kRename:
      return "rename";
    case FaultKind::kMakeDirectory:
      return "mkdir";
    case FaultKind::kRemoveFile:
      return "remove-file";
    case FaultKind::kRemoveDirectory:
      return "remove-folder";
    case FaultKind::kListDirectory:
      return "list-folder";
  }
  return "?";
}

void ArmFaultForTesting(const InjectedFault& fault) {
  fault::State& state = fault::Shared();
  const std::lock_guard<std::mutex> lock(state.mutex);
  state.fault = fault;
  // Re-arming starts the counts from zero and forgets whether the previous fault was reached.
  state.calls.fill(0);
  state.reached = false;
  fault::armed.store(true);
}

void DisarmFaultForTesting() {
  fault::State& state = fault::Shared();
  const std::lock_guard<std::mutex> lock(state.mutex);
  fault::armed.store(false);
}

std::uint64_t FaultKindCallsForTesting(FaultKind kind) {
  fault::State& state = fault::Shared();
  const std::lock_guard<std::mutex> lock(state.mutex);
  return state.calls[static_cast<int>(kind)];
}

bool FaultReachedForTesting() {
  fault::State& state = fault::Shared();
  const std::lock_guard<std::mutex> lock(state.mutex);
  return state.reached;
}

}  // namespace platform
