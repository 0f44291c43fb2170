// UTF-8 <-> UTF-16 conversion. The program keeps text as UTF-8 and converts only at the edges
// that need UTF-16 (Win32 calls, and the limits that are counted in UTF-16 code units).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Ill-formed input sequences become U+FFFD, as the Win32 converters do without strict flags.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// ASCII case folding, the rule for option names and the ASCII part of zip member names.
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The length of `utf8` in UTF-16 code units: the unit in which path and name limits are counted.
std::size_t Utf16Length(std::string_view utf8);

}  // namespace platform
