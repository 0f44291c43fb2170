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

bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

}  // namespace

std::u16string LowerCaseUtf16(std::u16string_view text) {
  std::u16string lowered(text);
  const locale_t locale = Utf8Locale();
  for (char16_t& unit : lowered) {
    if (IsSurrogate(unit)) continue;
    if (locale != static_cast<locale_t>(0)) {
      const wint_t mapped = ::towlower_l(static_cast<wint_t>(unit), locale);
      // A simple mapping never leaves the plane it starts in, but keep the unit if it would.
      if (mapped <= 0xFFFF && !IsSurrogate(static_cast<char16_t>(mapped))) {
        unit = static_cast<char16_t>(mapped);
      }
    } else if (unit >= u'A' && unit <= u'Z') {
      unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
  }
  return lowered;
}

}  // namespace platform
