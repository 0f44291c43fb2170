/*
 * Converts between UTF-8 and UTF-16, putting U+FFFD in place of anything ill-formed, and counts
 * the UTF-16 length of UTF-8 text. DecodeOne reads one code point from the front of a view and
 * advances it. Utf8ToUtf16 and Utf16Length both loop on it, so they agree on the unit count.
 * AppendUtf8 encodes one code point for Utf16ToUtf8.
 */
#include "platform/text.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from the front of `in` and advances it; ill-formed sequences (overlong
// forms, surrogates, values past U+10FFFF, truncated tails) yield U+FFFD and consume one byte.
char32_t DecodeOne(std::string_view& in) {
  // `in` must not be empty; every caller loops only while bytes remain.
  const auto lead = static_cast<std::uint8_t>(in[0]);
  if (lead < 0x80) {
    in.remove_prefix(1);
    return lead;
  }
  int extra;
  char32_t min;
  char32_t cp;
  // A continuation byte or a lead of 0xF8 or above reaches the else branch.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, min = 0x80, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, min = 0x800, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, min = 0x10000, cp = lead & 0x07;
  } else {
    in.remove_prefix(1);
    return kReplacement;
  }
  // Consuming only the lead on any failure lets the following bytes be decoded again on their own.
  if (in.size() <= static_cast<std::size_t>(extra)) {
    in.remove_prefix(1);
    return kReplacement;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<std::uint8_t>(in[i]);
    if ((next & 0xC0) != 0x80) {
      in.remove_prefix(1);
      return kReplacement;
    }
    // Example: E2 82 AC starts with cp 0x2, becomes 0x82 and then 0x20AC.
    cp = (cp << 6) | (next & 0x3F);
  }
  // Overlong forms such as C0 80 (cp 0, below min 0x80) and encoded surrogates are refused.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    in.remove_prefix(1);
    return kReplacement;
  }
  in.remove_prefix(extra + 1);
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const char32_t cp = DecodeOne(utf8);
    if (cp >= 0x10000) {
      // Example: U+1F600 leaves 0xF600, giving 0xD83D and then 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    // A high surrogate combines only with a low one directly after it; any other surrogate is
    // lone.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;  // a lone surrogate
    }
    AppendUtf8(out, cp);
  }
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  while (!utf8.empty()) units += DecodeOne(utf8) >= 0x10000 ? 2 : 1;
  return units;
}

}  // namespace platform
