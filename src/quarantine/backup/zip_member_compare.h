// How an archived backup's member name is matched against the name asked for.
#pragma once

#include <string_view>

namespace quarantine {

// True when the two UTF-8 names are equal ignoring case, with '/' and '\' counting as the same
// character. ASCII characters are compared after ASCII lower-casing; from the first non-ASCII
// character on, the remaining tails of both names are lower-cased as Unicode text and compared
// byte by byte. A name that is not well-formed UTF-8 (a legacy code page's bytes, say) equals only
// the very same bytes.
bool ZipMemberNamesEqual(std::string_view first, std::string_view second);

}  // namespace quarantine
