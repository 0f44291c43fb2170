#include <locale.h>
#include <wctype.h>

#include "platform/case_fold.h"

namespace platform {
namespace {

// The C.UTF-8 locale's character table, made once; glibc always has it built in. Without it only
// ASCII letters are lowered.
locale_t Utf8Locale() {
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char32_t Lower(char32_t code) {
  const locale_t locale = Utf8Locale();
  if (locale == static_cast<locale_t>(0)) {
    return code >= U'A' && code <= U'Z' ? code - U'A' + U'a' : code;
  }
  const auto mapped = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(code), locale));
  // CharLowerBuffW applies only the mappings that upper-casing undoes: the Kelvin sign, I with dot
  // above or a title-case digraph keep their own code, so names match alike on both targets.
  if (mapped != code &&
      static_cast<char32_t>(::towupper_l(static_cast<wint_t>(mapped), locale)) != code) {
    return code;
  }
  return mapped;
}

}  // namespace

std::u16string LowerCaseUtf16(std::u16string_view text) {
  std::u16string lowered(text);
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    const char32_t unit = lowered[i];
    if (IsHighSurrogate(unit) && i + 1 < lowered.size() && IsLowSurrogate(lowered[i + 1])) {
      const char32_t code = 0x10000 + ((unit - 0xD800) << 10) + (lowered[i + 1] - 0xDC00);
      const char32_t mapped = Lower(code);
      if (mapped >= 0x10000 && mapped <= 0x10FFFF) {  // keep the length: the pair stays a pair
        lowered[i] = static_cast<char16_t>(0xD800 + ((mapped - 0x10000) >> 10));
        lowered[i + 1] = static_cast<char16_t>(0xDC00 + ((mapped - 0x10000) & 0x3FF));
      }
      ++i;
      continue;
    }
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) continue;
    const char32_t mapped = Lower(unit);
    if (mapped <= 0xFFFF && !IsHighSurrogate(mapped) && !IsLowSurrogate(mapped)) {
      lowered[i] = static_cast<char16_t>(mapped);
    }
  }
  return lowered;
}

}  // namespace platform
