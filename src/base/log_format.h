// printf-style formats for the log, checked against their arguments at compile time.
//
// A conversion is "%" [flags "0-"] [width] [length "l"] followed by one of:
//   s     any text (std::string, std::string_view, const char*)
//   d     a signed or unsigned integer of at most 32 bits
//   u x X an integer of at most 32 bits, printed unsigned
// "%%" writes one "%", and so does a lone "%" at the very end of a format ("Upload status %d %").
// A format whose conversions do not match its arguments does not compile.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace base {

enum class LogArgKind { kText, kInteger, kUnsupported };

template <typename T>
constexpr LogArgKind KindOfLogArg() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> ||
                std::is_same_v<std::decay_t<T>, const char*> ||
                std::is_same_v<std::decay_t<T>, char*>) {
    return LogArgKind::kText;
  } else if constexpr (std::is_integral_v<U> && !std::is_same_v<U, bool> &&
                       !std::is_same_v<U, char> && sizeof(U) <= 4) {
    return LogArgKind::kInteger;
  } else if constexpr (std::is_enum_v<U> && sizeof(U) <= 4) {
    return LogArgKind::kInteger;
  } else {
    return LogArgKind::kUnsupported;
  }
}

// One parsed conversion of a format.
struct LogConversion {
  bool zeroPad = false;
  bool leftAlign = false;
  int width = 0;
  char type = 0;           // 's', 'd', 'u', 'x', 'X', or '%' for a literal percent sign
  std::size_t length = 0;  // characters of the format it spans
};

// Parses the conversion that starts at format[at] == '%'. Returns false for a malformed one.
constexpr bool ParseLogConversion(std::string_view format, std::size_t at, LogConversion& out) {
  std::size_t i = at + 1;
  out = {};
  if (i == format.size()) {  // a lone "%" at the end
    out.type = '%';
    out.length = 1;
    return true;
  }
  if (format[i] == '%') {
    out.type = '%';
    out.length = 2;
    return true;
  }
  for (; i < format.size() && (format[i] == '0' || format[i] == '-'); ++i) {
    (format[i] == '0' ? out.zeroPad : out.leftAlign) = true;
  }
  for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
    out.width = out.width * 10 + (format[i] - '0');
    if (out.width > 64) return false;
  }
  if (i < format.size() && format[i] == 'l') ++i;  // "%ls": wide text in the original formats
  if (i == format.size()) return false;
  const char type = format[i];
  if (type != 's' && type != 'd' && type != 'u' && type != 'x' && type != 'X') return false;
  out.type = type;
  out.length = i + 1 - at;
  return true;
}

void LogFormatDoesNotMatchArguments();  // never defined: calling it at compile time is an error

template <typename... Args>
class LogFormat {
 public:
  template <typename S>
  requires std::convertible_to<const S&, std::string_view>
  consteval LogFormat(const S& text) : text_(text) {
    constexpr LogArgKind kinds[] = {KindOfLogArg<Args>()..., LogArgKind::kUnsupported};
    std::size_t next = 0;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] != '%') continue;
      LogConversion conversion;
      if (!ParseLogConversion(text_, i, conversion)) LogFormatDoesNotMatchArguments();
      i += conversion.length - 1;
      if (conversion.type == '%') continue;
      if (next == sizeof...(Args)) LogFormatDoesNotMatchArguments();  // too few arguments
      const LogArgKind wanted = conversion.type == 's' ? LogArgKind::kText : LogArgKind::kInteger;
      if (kinds[next++] != wanted) LogFormatDoesNotMatchArguments();
    }
    if (next != sizeof...(Args)) LogFormatDoesNotMatchArguments();  // too many arguments
  }

  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

}  // namespace base
