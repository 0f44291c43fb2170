// Unicode lower-casing for comparing names without regard to case. Both targets map each UTF-16
// code unit on its own through the system's simple lower-case table, as CharLowerBuffW does:
// characters outside the Basic Multilingual Plane (surrogate pairs) are left unchanged.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` with every code unit lower-cased; the length never changes.
std::u16string LowerCaseUtf16(std::u16string_view text);

// The same for UTF-8 text (ill-formed sequences become U+FFFD on the way).
std::string LowerCaseUtf8(std::string_view text);

}  // namespace platform
