// UTF-8 <-> wide text at the Win32 boundary (wchar_t is UTF-16 on Windows).
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace platform::win32 {

inline std::wstring Wide(std::string_view utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

inline std::string Narrow(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace platform::win32
