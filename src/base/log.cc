#include "base/log.h"

#include <cstdio>

#include "platform/file.h"
#include "platform/locations.h"

namespace base {
namespace {

void AppendPadded(std::string& out, std::string_view text, const LogConversion& conversion) {
  const std::size_t width = static_cast<std::size_t>(conversion.width);
  const std::size_t pad = text.size() < width ? width - text.size() : 0;
  if (conversion.leftAlign) {
    out.append(text).append(pad, ' ');
    return;
  }
  if (conversion.zeroPad && conversion.type != 's') {
    // Zeros go after the sign: "%05d" of -42 is "-0042".
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) out += '-';
    out.append(pad, '0').append(negative ? text.substr(1) : text);
    return;
  }
  out.append(pad, ' ').append(text);
}

std::string FormatNumber(const LogArg& arg, char type) {
  char digits[16];
  const auto bits = static_cast<std::uint32_t>(arg.number);  // conversions take 32-bit values
  switch (type) {
    case 'd':
      std::snprintf(digits, sizeof digits, "%ld",
                    static_cast<long>(static_cast<std::int32_t>(bits)));
      break;
    case 'u':
      std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(bits));
      break;
    case 'x':
      std::snprintf(digits, sizeof digits, "%lx", static_cast<unsigned long>(bits));
      break;
    default:
      std::snprintf(digits, sizeof digits, "%lX", static_cast<unsigned long>(bits));
      break;
  }
  return digits;
}

// A text argument (a path from the index, a name from a backup) with each control character but
// the tab as U+FFFD: a line break in it would start a line of its own that looks like one the
// program wrote, and an escape sequence would act on the terminal of whoever reads the log.
std::string WithoutControlCharacters(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      clean += "\xEF\xBF\xBD";
    } else {
      clean += c;
    }
  }
  return clean;
}

}  // namespace

std::string FormatLogMessage(std::string_view format, const std::vector<LogArg>& args) {
  std::string out;
  out.reserve(format.size() + 32);
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    LogConversion conversion;
    ParseLogConversion(format, i, conversion);  // checked when the caller was compiled
    i += conversion.length - 1;
    if (conversion.type == '%') {
      out += '%';
      continue;
    }
    const LogArg& arg = args[next++];
    if (conversion.type == 's') {
      AppendPadded(out, WithoutControlCharacters(arg.text), conversion);
    } else {
      AppendPadded(out, FormatNumber(arg, conversion.type), conversion);
    }
  }
  return out;
}

std::string LogStamp(const platform::LocalTime& time) {
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%d:%d:%d %d-%d-%d ", time.hour, time.minute, time.second,
                time.day, time.month, time.year);
  return stamp;
}

const std::string& GetLogFilePath() {
  static const std::string path = platform::DefaultLogFilePath();  // thread-safe, once
  return path;
}

int AppendLogLine(std::string_view message) {
  platform::File file;
  if (platform::OpenForAppend(GetLogFilePath(), file) != platform::kErrorSuccess) return 1;
  std::string line = LogStamp(platform::LocalTimeNow());
  // A line break inside a message is written as CR LF, as the line's own end is.
  for (const char c : message) {
    if (c == '\n') line.push_back('\r');
    line.push_back(c);
  }
  line.append("\r\n");
  // One write per line, so concurrent writers never interleave inside a line.
  return file.WriteAll(line) == platform::kErrorSuccess ? 0 : 1;
}

}  // namespace base
