/*
 * Wraps FindFirstFileW and FindNextFileW as a Start-then-Next search. Start opens the search and
 * keeps its first match pending, so the first Next hands that match out without another call. Each
 * later Next asks for one more entry, and the end of the listing comes back as an error code.
 */
#include <windows.h>

#include "platform/directory_search.h"
#include "platform/win32/fault_point_win32.h"
#include "platform/win32/wide.h"

namespace platform {

struct DirectorySearch::State {
  ~State() {
    if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool pending = false;  // `data` holds an entry not handed out yet
};

DirectorySearch::DirectorySearch() = default;
DirectorySearch::~DirectorySearch() = default;

Win32Error DirectorySearch::Start(const std::string& pattern) {
  // Any earlier search is closed first, so a failed Start leaves Next returning
  // kErrorInvalidHandle.
  state_.reset();
  if (const Win32Error injected = win32::InjectedFailure(FaultKind::kListDirectory)) {
    return injected;
  }
  auto state = std::make_unique<State>();
  state->handle = ::FindFirstFileW(win32::Wide(pattern).c_str(), &state->data);
  if (state->handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  state->pending = true;
  state_ = std::move(state);
  return kErrorSuccess;
}

Win32Error DirectorySearch::Next(DirectoryEntry& entry) {
  if (state_ == nullptr) return kErrorInvalidHandle;
  // At the end of the listing FindNextFileW fails and GetLastError gives ERROR_NO_MORE_FILES,
  // which is passed to the caller as the end signal.
  if (!state_->pending && !::FindNextFileW(state_->handle, &state_->data)) {
    return ::GetLastError();
  }
  state_->pending = false;
  entry.name = win32::Narrow(state_->data.cFileName);
  entry.attributes = state_->data.dwFileAttributes;
  return kErrorSuccess;
}

}  // namespace platform
