/*
 * Compares two UTF-8 path texts for equality regardless of letter case, after widening both.
 */
#include <windows.h>

#include "platform/path_case.h"
#include "platform/win32/wide.h"

namespace platform {

bool SamePathText(std::string_view a, std::string_view b) {
  const std::wstring wideA = win32::Wide(a);
  const std::wstring wideB = win32::Wide(b);
  // An ordinal comparison with case ignored does not depend on the locale, and explicit lengths
  // let embedded nulls count.
  return ::CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                                static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace platform
