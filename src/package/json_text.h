// JSON string values (RFC 8259) for the metadata file.
#pragma once

#include <string>
#include <string_view>

namespace package {

// `text` (UTF-8) between double quotes, escaped: quote and backslash get a backslash, control
// characters become \b \f \n \r \t or \u00XX. Other characters, "/" and non-ASCII included, stay
// as they are. An ill-formed UTF-8 sequence becomes U+FFFD, so the result is always valid UTF-8.
std::string JsonString(std::string_view text);

}  // namespace package
