// The pieces of the settings text that need no object: the line grammar, the
// integer reading and the UTF-8 conversions. CfgBallImp builds on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarantine::cfg_text {

// The characters trimmed from both ends of a line: 0, tab, LF, CR and space.
bool IsBlank(char16_t c);
std::u16string_view TrimBlanks(std::u16string_view text);
std::u16string_view TrimTrailingBlanks(std::u16string_view text);

// Section names and keys are equal when they have the same length and each
// pair of characters is equal upper-cased.
bool NamesEqual(std::u16string_view a, std::u16string_view b);

enum class LineKind { kOther, kComment, kHeader, kEntry };

struct Line {
  std::size_t begin = 0;  // first character of the line
  std::size_t end = 0;    // past its LF, or the end of the text
  LineKind kind = LineKind::kOther;
  std::u16string_view section;  // a header's own name, else the section the line belongs to
  std::u16string_view key;      // entries only
  std::u16string_view value;    // entries only, without the enclosing quotes
};

// Walks the lines of a text in order. Lines before the first header belong to
// the section with the empty name.
class LineScanner {
 public:
  explicit LineScanner(std::u16string_view text) : text_(text) {}
  bool Next(Line& line);

 private:
  std::u16string_view text_;
  std::size_t position_ = 0;
  std::u16string_view section_;
};

// The integer an entry's value stands for: the boolean words, "0x" and "...h"
// hexadecimal forms, and decimal, with an optional sign.
std::int64_t ParseInteger(std::u16string_view value);

// Decodes UTF-8 bytes, calling `emit` with each UTF-16 code unit. Ill-formed
// bytes are dropped as the settings text's loader has always done (see
// cfg_ball_text.cc).
template <typename Emit>
void DecodeUtf8(const unsigned char* bytes, std::size_t length, Emit emit);

// Writes `text` as UTF-8 into `out` (at most `size` bytes, whole characters
// only; `out` may be null) and returns the number of bytes the whole text
// needs. An unpaired surrogate is written as U+FFFD.
std::size_t EncodeUtf8(std::u16string_view text, char* out, std::size_t size);

// ---------------------------------------------------------------------------

namespace internal {
inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}  // namespace internal

template <typename Emit>
void DecodeUtf8(const unsigned char* bytes, std::size_t length, Emit emit) {
  using internal::IsContinuation;
  std::size_t i = 0;
  while (i < length) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      emit(static_cast<char16_t>(lead));
      i += 1;
    } else if (lead < 0xC0) {
      i += 1;  // a continuation byte without its lead byte
    } else if (lead < 0xE0) {
      if (i + 1 >= length) return;  // a two-byte lead as the very last byte ends the text
      if (IsContinuation(bytes[i + 1])) {
        emit(static_cast<char16_t>(((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F)));
        i += 2;
      } else {
        i += 1;
      }
    } else if (lead < 0xF0) {
      if (i + 2 < length && IsContinuation(bytes[i + 1]) && IsContinuation(bytes[i + 2])) {
        emit(static_cast<char16_t>(((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) |
                                   (bytes[i + 2] & 0x3F)));
        i += 3;
      } else {
        i += 1;
      }
    } else if (lead < 0xF8) {
      std::uint32_t code = 0;
      bool whole = i + 3 < length && IsContinuation(bytes[i + 1]) && IsContinuation(bytes[i + 2]) &&
                   IsContinuation(bytes[i + 3]);
      if (whole) {
        code = ((lead & 0x07u) << 18) | ((bytes[i + 1] & 0x3Fu) << 12) |
               ((bytes[i + 2] & 0x3Fu) << 6) | (bytes[i + 3] & 0x3Fu);
        // Beyond U+10FFFF there is no surrogate pair to hold the character.
        whole = code >= 0x10000 && code <= 0x10FFFF;
      }
      if (whole) {
        code -= 0x10000;
        emit(static_cast<char16_t>(0xD800 + (code >> 10)));
        emit(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        i += 4;
      } else {
        i += 1;
      }
    } else {
      i += 1;  // 0xF8 to 0xFF lead nothing
    }
  }
}

}  // namespace quarantine::cfg_text
