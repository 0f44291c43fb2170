/*
 * Lower-cases UTF-8 by way of UTF-16 and the system's mapping.
 */
#include "platform/case_fold.h"

#include "platform/text.h"

namespace platform {

std::string LowerCaseUtf8(std::string_view text) {
  return Utf16ToUtf8(LowerCaseUtf16(Utf8ToUtf16(text)));
}

}  // namespace platform
