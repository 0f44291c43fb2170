// Downloads a proxy auto-config script with libcurl: http or https only, certificates and host
// names verified (against the HTTP client's trust anchors), no redirects followed, at most
// kPacMaxScriptSize bytes in at most kPacFetchTimeout, straight to the server (no proxy from the
// environment).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/win32_error.h"

namespace platform::posix {

inline constexpr std::size_t kPacMaxScriptSize = 1024 * 1024;
inline constexpr std::chrono::milliseconds kPacFetchTimeout{10000};

// True with the body of a 200 answer; false with kErrorWinHttpUnableToDownloadScript otherwise.
// `connectTo` ("127.0.0.1:8080"), when not empty, replaces the address of every connection
// while the URL (and its Host) stays as it is; only tests set it. `timeout` (at most
// kPacFetchTimeout) bounds the whole transfer.
bool FetchPacScript(const std::string& url, const std::string& connectTo, std::string& script,
                    Win32Error& error, std::chrono::milliseconds timeout = kPacFetchTimeout);

}  // namespace platform::posix
