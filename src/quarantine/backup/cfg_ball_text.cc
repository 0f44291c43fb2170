/*
 * Supplies the text rules by which the settings text is read: which characters are blanks, how
 * names compare without regard to case, how lines split into headers, entries and comments, how
 * values become integers, and how UTF-16 becomes UTF-8. LineScanner walks the text one line at a
 * time and carries the current section forward, so each line reports the section it lies in. A
 * line's section is therefore known only by scanning from the start. Names and values come back as
 * views into the scanned text.
 */
#include "quarantine/backup/cfg_ball_text.h"

namespace quarantine::cfg_text {

namespace {

// Upper case (Unicode's one-to-one mapping) for the scripts that section names
// and keys are written in (Latin, Greek, Cyrillic); other characters compare as
// they are.
char16_t UpperCase(char16_t c) {
  // Lower-case letters whose upper case lies outside their run of pairs.
  static constexpr char16_t kSingles[][2] = {
      {0xB5, 0x39C},  {0x131, u'I'},  {0x17F, u'S'},  {0x3AC, 0x386}, {0x3C2, 0x3A3},
      {0x3CC, 0x38C}, {0x3D0, 0x392}, {0x3D1, 0x398}, {0x3D5, 0x3A6}, {0x3D6, 0x3A0},
      {0x3D7, 0x3CF}, {0x3F0, 0x39A}, {0x3F1, 0x3A1}, {0x3F2, 0x3F9}, {0x3F3, 0x37F},
      {0x3F5, 0x395}, {0x3F8, 0x3F7}, {0x3FB, 0x3FA}, {0x4CF, 0x4C0}};
  // Singles are checked first because some lie inside the ranges below, such as 0x131 within 0x100
  // to 0x137, where the range's rule would give another letter.
  for (const auto& single : kSingles) {
    if (c == single[0]) return single[1];
  }
  // Example: 'a' (0x61) becomes 'A' (0x41). In the Latin-1 run, 0xF7 is left as it is.
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  // In these runs each lower case sits one above its upper case. The lower case is the odd code up
  // to 0x137, the even code from 0x139 to 0x148, and the odd code again from 0x14A.
  if (c >= 0x100 && c <= 0x137 && (c & 1) != 0) return static_cast<char16_t>(c - 1);
  if (c >= 0x139 && c <= 0x148 && (c & 1) == 0) return static_cast<char16_t>(c - 1);
  if (c >= 0x14A && c <= 0x177 && (c & 1) != 0) return static_cast<char16_t>(c - 1);
  if (c == 0x17A || c == 0x17C || c == 0x17E) return static_cast<char16_t>(c - 1);
  // Greek: pairs, the accented vowels, then the basic letters.
  if ((c == 0x371 || c == 0x373 || c == 0x377) || (c >= 0x3D8 && c <= 0x3EF && (c & 1) != 0)) {
    return static_cast<char16_t>(c - 1);
  }
  if (c >= 0x37B && c <= 0x37D) return static_cast<char16_t>(c + 0x82);
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 0x25);
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 0x3F);
  if (c >= 0x3B1 && c <= 0x3CB) return static_cast<char16_t>(c - 0x20);
  // Cyrillic and its supplement.
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  // Example: 0x451 maps down by 0x50 to 0x401.
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) {
    // In these runs each odd code is the lower case of the even code just before it.
    return (c & 1) != 0 ? static_cast<char16_t>(c - 1) : c;
  }
  if (c >= 0x4C1 && c <= 0x4CE && (c & 1) == 0) return static_cast<char16_t>(c - 1);
  return c;
}

char16_t AsciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
}

// True when `text` begins with the ASCII word `word`, in any case.
bool BeginsWithWord(std::u16string_view text, std::u16string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (AsciiUpper(text[i]) != AsciiUpper(word[i])) return false;
  }
  return true;
}

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  const char16_t upper = AsciiUpper(c);
  if (upper >= u'A' && upper <= u'F') return upper - u'A' + 10;
  return -1;
}

bool IsDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The boolean words, read by the value's first character. Returns false when
// the value is not one of them and must be read as a number.
bool ReadBooleanWord(std::u16string_view value, std::int64_t& result) {
  // Requires a non-empty value, which ParseInteger ensures. A lone F, N, T or Y counts as its
  // word, but only a prefix is tested, so yesterday reads as 1 and nothing as 0. Example: Tx is no
  // word and is read as a number, giving 0.
  const bool alone = value.size() == 1;
  switch (AsciiUpper(value.front())) {
    case u'F':
      if (alone || BeginsWithWord(value, u"false")) return result = 0, true;
      return false;
    case u'N':
      if (alone || BeginsWithWord(value, u"no")) return result = 0, true;
      return false;
    case u'O':
      if (BeginsWithWord(value, u"on")) return result = 1, true;
      if (BeginsWithWord(value, u"off")) return result = 0, true;
      return false;
    case u'T':
      if (alone || BeginsWithWord(value, u"true")) return result = 1, true;
      return false;
    case u'Y':
      if (alone || BeginsWithWord(value, u"yes")) return result = 1, true;
      return false;
    default:
      return false;
  }
}

}  // namespace

// Zero counts as a blank, so zero characters at the ends of a line are trimmed like spaces.
bool IsBlank(char16_t c) { return c == 0 || c == 9 || c == 10 || c == 13 || c == 32; }

std::u16string_view TrimTrailingBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return TrimTrailingBlanks(text);
}

// Lengths must match because UpperCase maps one unit to one unit; Main equals MAIN.
bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  }
  return true;
}

bool LineScanner::Next(Line& line) {
  // A text ending in '\n' yields no empty line after it.
  if (position_ >= text_.size()) return false;
  const std::size_t feed = text_.find(u'\n', position_);
  line = Line{};
  line.begin = position_;
  // The line includes its '\n', so erasing begin..end removes the line break too. A last line
  // without one ends at the text's end.
  line.end = feed == std::u16string_view::npos ? text_.size() : feed + 1;
  position_ = line.end;

  const std::u16string_view content = TrimBlanks(text_.substr(line.begin, line.end - line.begin));
  // Blank, comment and other lines still report the section they lie in. A blank line keeps Line's
  // default kind.
  line.section = section_;
  if (content.empty()) return true;
  if (content.front() == u'#' || content.front() == u';') {
    line.kind = LineKind::kComment;
  } else if (content.front() == u'[') {
    const std::u16string_view inside = content.substr(1);
    // The name is everything after '[' up to the first ']', or to the trimmed line's end when
    // there is none; the header itself reports the new section.
    section_ = inside.substr(0, inside.find(u']'));
    line.kind = LineKind::kHeader;
    line.section = section_;
  } else {
    const std::size_t equals = content.find(u'=');
    // A line with no '=', or starting with one, keeps the default kind and has no key.
    if (equals != std::u16string_view::npos && equals > 0) {
      line.kind = LineKind::kEntry;
      line.key = TrimTrailingBlanks(content.substr(0, equals));
      std::u16string_view value = content.substr(equals + 1);
      while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
      // One pair of surrounding quotes is removed and the blanks inside them are kept. The
      // trailing blanks were already removed by trimming the whole line.
      if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
        value = value.substr(1, value.size() - 2);
      }
      line.value = value;
    }
  }
  return true;
}

std::int64_t ParseInteger(std::u16string_view value) {
  value = TrimBlanks(value);
  if (value.empty()) return 0;
  std::int64_t word = 0;
  if (ReadBooleanWord(value, word)) return word;

  bool negative = false;
  if (value.front() == u'-') {
    negative = true;
    value.remove_prefix(1);
  } else if (value.front() == u'+') {
    value.remove_prefix(1);
  }

  // Hexadecimal is chosen by a 0x prefix followed by a hex digit, or by a run of hex digits that
  // starts with a decimal digit and ends in h. So 0x1A gives 26 and 1Fh gives 31, while 12ab has
  // no h and reads as decimal 12.
  bool hexadecimal = false;
  if (value.size() >= 3 && value[0] == u'0' && (value[1] == u'x' || value[1] == u'X') &&
      HexDigitValue(value[2]) >= 0) {
    hexadecimal = true;
    value.remove_prefix(2);
  } else if (value.size() >= 2 && IsDecimalDigit(value[0])) {
    std::size_t i = 0;
    while (i < value.size() && HexDigitValue(value[i]) >= 0) ++i;
    hexadecimal = i < value.size() && (value[i] == u'H' || value[i] == u'h');
  }

  // Unsigned arithmetic: an overlong number wraps instead of overflowing.
  std::uint64_t number = 0;
  // Reading stops at the first character that is not a digit of the chosen base, so trailing text
  // such as the h is ignored.
  for (char16_t c : value) {
    const int digit = HexDigitValue(c);
    if (hexadecimal) {
      if (digit < 0) break;
      number = number * 16 + static_cast<std::uint64_t>(digit);
    } else {
      if (!IsDecimalDigit(c)) break;
      number = number * 10 + static_cast<std::uint64_t>(digit);
    }
  }
  // Two's complement negation: -5 gives -5, and -0x8000000000000000 gives the smallest 64-bit
  // value.
  if (negative) number = ~number + 1;
  return static_cast<std::int64_t>(number);
}

std::size_t EncodeUtf8(std::u16string_view text, char* out, std::size_t size) {
  std::size_t needed = 0;
  bool full = false;  // once a character does not fit, nothing more is written
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A high surrogate followed by a low one joins into one four-byte code point. A surrogate
    // without its partner is written as U+FFFD.
    std::uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    unsigned char bytes[4];
    std::size_t count;
    if (code < 0x80) {
      bytes[0] = static_cast<unsigned char>(code);
      count = 1;
    } else if (code < 0x800) {
      bytes[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      count = 2;
    } else if (code < 0x10000) {
      bytes[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
      bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      count = 3;
    } else {
      bytes[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
      bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      bytes[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      count = 4;
    }
    // Only whole characters are written. Once one does not fit, none after it is written, not even
    // a shorter one, so the output is a prefix of the encoding with no zero added. With size 2,
    // 'a' followed by 0xE9 writes one byte and returns 3.
    if (out != nullptr && !full) {
      if (needed + count <= size) {
        for (std::size_t b = 0; b < count; ++b) out[needed + b] = static_cast<char>(bytes[b]);
      } else {
        full = true;
      }
    }
    needed += count;
  }
  return needed;
}

}  // namespace quarantine::cfg_text
