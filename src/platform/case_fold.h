// Unicode lower-casing for comparing names without regard to case: the system's simple
// (one-to-one) lower-case mapping, CharLowerBuffW on Windows and towlower in the C.UTF-8 locale on
// POSIX hosts, there kept only where towupper leads back (as on Windows). Simple mappings never
// change the length of the text.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` lower-cased; its length in code units never changes. Unpaired surrogates stay as they are.
std::u16string LowerCaseUtf16(std::u16string_view text);

// The same for UTF-8 text (ill-formed sequences become U+FFFD on the way).
std::string LowerCaseUtf8(std::string_view text);

}  // namespace platform
