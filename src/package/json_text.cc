/*
 * Turns UTF-8 text into a quoted JSON string value: first the text is repaired through a UTF-16
 * round trip, then it is copied byte by byte, escaping as it goes.
 */
#include "package/json_text.h"

#include "platform/text.h"

namespace package {

std::string JsonString(std::string_view text) {
  // The round trip through UTF-16 replaces ill-formed sequences and keeps everything else.
  const std::string wellFormed = platform::Utf16ToUtf8(platform::Utf8ToUtf16(text));
  std::string quoted;
  // Two extra bytes cover the quotes; escapes may still grow the string.
  quoted.reserve(wellFormed.size() + 2);
  quoted += '"';
  for (const char c : wellFormed) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\b':
        quoted += "\\b";
        break;
      case '\f':
        quoted += "\\f";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kDigits[] = "0123456789abcdef";
          quoted += "\\u00";
          quoted += kDigits[c >> 4];
          quoted += kDigits[c & 15];
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace package
