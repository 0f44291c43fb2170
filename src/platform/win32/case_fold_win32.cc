/*
 * Lowers the case of UTF-16 text by Win32 rules, working on a wide-character copy that is then
 * converted back.
 */
#include <windows.h>

#include "platform/case_fold.h"

namespace platform {

std::u16string LowerCaseUtf16(std::u16string_view text) {
  std::wstring buffer(text.begin(), text.end());
  // CharLowerBuffW lowers the buffer in place; an empty buffer skips the call.
  if (!buffer.empty()) ::CharLowerBuffW(buffer.data(), static_cast<DWORD>(buffer.size()));
  return std::u16string(buffer.begin(), buffer.end());
}

}  // namespace platform
