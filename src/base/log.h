// The program's log: one line per message, "H:M:S D-M-YYYY " then the message, appended to
// "log.txt" in the data folder. The file is reopened for every line, so each line is on disk even
// if the process dies; a line that cannot be written is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/log_format.h"
#include "platform/clock.h"

namespace base {

// Levels and categories that callers pass; they are not written to the file.
inline constexpr int kLogLevelMain = 123;
inline constexpr std::string_view kLogMain = "Main";
inline constexpr std::string_view kLogCommunication = "Communication";
inline constexpr std::string_view kLogQuarantine = "Quarantine";

// One formatting argument, erased after the compile-time check.
struct LogArg {
  bool isText;
  std::string_view text;
  std::int64_t number;  // signed value, or the unsigned 32-bit value
  bool isUnsigned;
};

// Formats an already checked format with its arguments.
std::string FormatLogMessage(std::string_view format, const std::vector<LogArg>& args);

// "H:M:S D-M-YYYY " for `time`, no field zero-padded.
std::string LogStamp(const platform::LocalTime& time);

// Appends one stamped line (CR LF ended) to the log. Returns 0 when written, 1 when the log file
// cannot be opened or written.
int AppendLogLine(std::string_view message);

// The log file's path, computed once per process.
const std::string& GetLogFilePath();

template <typename T>
LogArg MakeLogArg(const T& value) {
  if constexpr (KindOfLogArg<T>() == LogArgKind::kText) {
    return {true, std::string_view(value), 0, false};
  } else if constexpr (std::is_enum_v<T>) {
    return MakeLogArg(static_cast<std::underlying_type_t<T>>(value));
  } else {
    return {false, {}, static_cast<std::int64_t>(value), std::is_unsigned_v<T>};
  }
}

// The message text of a log line; see log_format.h for the conversions.
template <typename... Args>
std::string FormatLog(LogFormat<std::type_identity_t<const Args&>...> format, const Args&... args) {
  return FormatLogMessage(format.text(), {MakeLogArg(args)...});
}

// printf-style logging. `level` and `category` say who logs and are not written.
template <typename... Args>
int LogMessage(int level, std::string_view category,
               LogFormat<std::type_identity_t<const Args&>...> format, const Args&... args) {
  (void)level;
  (void)category;
  return AppendLogLine(FormatLogMessage(format.text(), {MakeLogArg(args)...}));
}

}  // namespace base
