/*
 * Implements CfgBall over one UTF-16 string. Every query and edit rescans the text with
 * cfg_text::LineScanner, which reports each line's offsets, kind, section, key and value, and
 * edits splice whole lines in or out by those offsets. Each public method of the settings object
 * and of its iterators first builds an Operation, which holds that object's recursive mutex for
 * the call, so SetInteger can call SetString on the same object. Growth goes through Reserve,
 * which turns a length beyond the 32-bit range into std::bad_alloc. The methods that can allocate
 * catch it and answer false or null. Enumerations copy the names out, so an iterator stays usable
 * while the text changes.
 */
#include "quarantine/backup/cfg_ball.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "archive/ref_counted.h"
#include "quarantine/backup/cfg_ball_text.h"

namespace quarantine {

namespace {

using cfg_text::Line;
using cfg_text::LineKind;
using cfg_text::LineScanner;
using cfg_text::NamesEqual;

// A 1500-character text outgrowing a capacity of 1000 reserves 2500, so small later edits need no
// new allocation.
constexpr std::uint32_t kGrowth = 1000;  // spare characters added whenever the text grows

// Null stands for the empty name; otherwise the view runs to the first zero character.
std::u16string_view NameOrEmpty(const char16_t* name) {
  return name == nullptr ? std::u16string_view() : std::u16string_view(name);
}

// Copies `text` into a caller's buffer: at most size-1 characters and a zero.
void CopyTerminated(std::u16string_view text, char16_t* buffer, std::uint32_t size) {
  // With no buffer or size 0 there is no room even for the zero, so nothing is written. Example: a
  // 5-character text into size 4 gives 3 characters and a zero.
  if (buffer == nullptr || size == 0) return;
  const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), count * sizeof(char16_t));
  buffer[count] = 0;
}

// Holds an object's lock for one operation and records the thread inside.
template <typename Object>
class Operation {
 public:
  // Members start in declaration order, so the lock is held before owner_ is written. The previous
  // owner is kept because the recursive mutex lets one thread nest operations, as SetInteger does
  // through SetString.
  explicit Operation(Object& object)
      : lock_(object.mutex_),
        object_(object),
        previous_(std::exchange(object.owner_, std::this_thread::get_id())) {}
  // Runs before the lock_guard member is destroyed, so owner_ is restored while the mutex is still
  // held.
  ~Operation() { object_.owner_ = previous_; }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> lock_;
  Object& object_;
  std::thread::id previous_;
};

class CfgBallImp;

class Iterator final : public archive::RefCounted<CfgBallIterator> {
 public:
  // The iterator keeps its own copies of the names, so later changes to the settings text do not
  // reach it.
  explicit Iterator(std::vector<std::u16string> names) : names_(std::move(names)) {}

  void Reset() override {
    Operation<Iterator> operation(*this);
    position_ = 0;
  }
  // A null buffer or size 0 copies nothing but still moves past the name, so names can be skipped
  // or counted.
  bool Next(char16_t* buffer, std::uint32_t size) override {
    Operation<Iterator> operation(*this);
    if (position_ >= names_.size()) return false;
    CopyTerminated(names_[position_], buffer, size);
    ++position_;
    return true;
  }

 private:
  template <typename Object>
  friend class Operation;
  ~Iterator() override = default;

  std::thread::id owner_;
  std::recursive_mutex mutex_;
  // One entry per name, so that a name holding a zero character stays one name.
  std::vector<std::u16string> names_;
  // Index of the next name to hand out; it equals names_.size() at the end, and only Reset moves
  // it back.
  std::size_t position_ = 0;
};

// Can `text` be written inside one line and read back unchanged?
bool HoldsLineBreak(std::u16string_view text) { return text.find(u'\n') != text.npos; }

// The scanner takes a section name only up to the first ']', so a ']' would cut the name short,
// and a line break would split the header line.
bool UsableSectionName(std::u16string_view section) {
  return !HoldsLineBreak(section) && section.find(u']') == section.npos;
}

// The scanner splits at the first '=', trims blanks around the key, and reads lines starting with
// '#' or ';' as comments and with '[' as headers. A line starting with '=' is no entry, so any of
// these in a key would read back as another key or as none.
bool UsableKey(std::u16string_view key) {
  if (key.empty() || HoldsLineBreak(key) || key.find(u'=') != key.npos) return false;
  if (cfg_text::IsBlank(key.front()) || cfg_text::IsBlank(key.back())) return false;
  return key.front() != u'#' && key.front() != u';' && key.front() != u'[';
}

// The value as written after "=": quoted when its blanks or quotes would be
// lost on reading.
std::u16string ValueText(std::u16string_view value) {
  // Quotes are needed when blanks at either end would be trimmed on reading, or when the value
  // itself starts and ends with a quote, which the scanner would strip. A value "x" is written
  // with one more pair of quotes and reads back as "x".
  const bool quote =
      !value.empty() && (cfg_text::IsBlank(value.front()) || cfg_text::IsBlank(value.back()) ||
                         (value.size() >= 2 && value.front() == u'"' && value.back() == u'"'));
  std::u16string text;
  if (quote) text += u'"';
  text += value;
  if (quote) text += u'"';
  return text;
}

class CfgBallImp final : public archive::RefCounted<CfgBall> {
 public:
  // A failing reservation throws std::bad_alloc, which CreateCfgBallImp turns into null.
  explicit CfgBallImp(std::uint32_t capacity) : capacity_(capacity) { text_.reserve(capacity); }

  void Clear() override {
    Operation<CfgBallImp> operation(*this);
    text_.clear();
  }

  std::uint32_t GetText(char16_t* buffer, std::uint32_t size) override {
    Operation<CfgBallImp> operation(*this);
    // A 10-character text with size 4 copies 4 and returns 4, so a result equal to size may mean
    // the text was cut.
    if (buffer == nullptr || size == 0) return Length();
    const std::uint32_t count = std::min(size, Length());
    std::memcpy(buffer, text_.data(), count * sizeof(char16_t));
    return count;
  }

  std::uint32_t SaveUtf8(char* buffer, std::uint32_t size) override {
    Operation<CfgBallImp> operation(*this);
    // The result is clipped to the 32-bit range.
    const std::size_t needed = cfg_text::EncodeUtf8(text_, buffer, size);
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(needed, std::numeric_limits<std::uint32_t>::max()));
  }

  bool SetText(const char16_t* text, std::uint32_t length) override {
    Operation<CfgBallImp> operation(*this);
    // Null with length 0 is the empty text; null with a nonzero length has nothing to read.
    if (text == nullptr && length != 0) return false;
    try {
      // Reserve throws before text_ changes, so a text too long to hold leaves the old one in
      // place.
      Reserve(length);
      text_.assign(text == nullptr ? u"" : text, length);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  bool LoadUtf8(const char* bytes, std::uint32_t length) override {
    Operation<CfgBallImp> operation(*this);
    if (bytes == nullptr) return false;
    const std::size_t size = length == kUpToZero ? std::strlen(bytes) : length;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t characters = 0;
    // The first pass only counts the UTF-16 units, so the second pass fills a string reserved
    // once. The old text is swapped out only after decoding has succeeded.
    cfg_text::DecodeUtf8(data, size, [&characters](char16_t) { ++characters; });
    try {
      // Refused when the units plus the spare room would not fit the 32-bit capacity.
      if (characters > std::numeric_limits<std::uint32_t>::max() - kGrowth) return false;
      std::u16string decoded;
      decoded.reserve(std::max<std::size_t>(characters + kGrowth, capacity_));
      cfg_text::DecodeUtf8(data, size, [&decoded](char16_t unit) { decoded.push_back(unit); });
      text_.swap(decoded);
      // capacity_ only grows. Example: 3 decoded units with a capacity of 1000 give max(1003,
      // 1000) = 1003.
      capacity_ =
          static_cast<std::uint32_t>(std::max<std::size_t>(characters + kGrowth, capacity_));
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  bool DeleteSection(const char16_t* section) override {
    Operation<CfgBallImp> operation(*this);
    const std::u16string_view name = NameOrEmpty(section);
    // Every occurrence goes: its header and its lines up to the next header.
    // The lines before the first header form the section with the empty name.
    struct Range {
      std::size_t begin, end;
    };
    std::vector<Range> ranges;
    bool existed = false;
    try {
      LineScanner scanner(text_);
      Line line;
      // With the empty name, scanning starts inside the section; a later "[]" header matches it
      // again.
      bool inside = name.empty();
      bool leading = true;
      while (scanner.Next(line)) {
        if (line.kind == LineKind::kHeader) {
          leading = false;
          inside = NamesEqual(line.section, name);
          existed = existed || inside;
        } else if (leading && inside) {
          // Any line before the first header, a blank or comment line included, proves that the
          // unnamed section exists.
          existed = true;
        }
        if (!inside) continue;
        // Adjacent lines merge into one range, so each occurrence of the section becomes a single
        // erase.
        if (!ranges.empty() && ranges.back().end == line.begin) {
          ranges.back().end = line.end;
        } else {
          ranges.push_back({line.begin, line.end});
        }
      }
    } catch (const std::bad_alloc&) {
      // Nothing has been erased yet, so the text stays whole.
      return false;
    }
    // Erasing from the last range backwards keeps the offsets of earlier ranges valid.
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
      text_.erase(range->begin, range->end - range->begin);
    }
    // True when any occurrence was found, even one holding only its header.
    return existed;
  }

  bool DeleteKey(const char16_t* section, const char16_t* key) override {
    Operation<CfgBallImp> operation(*this);
    Line line;
    // Only the first matching entry is removed, together with its line break. A duplicate later in
    // the text stays, and lookups then find it.
    if (!FindEntry(NameOrEmpty(section), NameOrEmpty(key), line)) return false;
    text_.erase(line.begin, line.end - line.begin);
    return true;
  }

  CfgBallIterator* EnumSections() override {
    Operation<CfgBallImp> operation(*this);
    try {
      std::vector<std::u16string> names;
      LineScanner scanner(text_);
      Line line;
      while (scanner.Next(line)) {
        // Every header is listed in text order, duplicates and "[]" included; lines before the
        // first header give no name.
        if (line.kind == LineKind::kHeader) names.emplace_back(line.section);
      }
      return new Iterator(std::move(names));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  CfgBallIterator* EnumKeys(const char16_t* section) override {
    Operation<CfgBallImp> operation(*this);
    const std::u16string_view name = NameOrEmpty(section);
    try {
      std::vector<std::u16string> names;
      LineScanner scanner(text_);
      Line line;
      while (scanner.Next(line)) {
        // Entries from every occurrence of the section, matched without regard to case, so a key
        // written twice is listed twice.
        if (line.kind == LineKind::kEntry && NamesEqual(line.section, name)) {
          names.emplace_back(line.key);
        }
      }
      return new Iterator(std::move(names));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  std::uint32_t GetValueLength(const char16_t* section, const char16_t* key) override {
    Operation<CfgBallImp> operation(*this);
    if (section == nullptr || key == nullptr) return 0;
    Line line;
    if (!FindEntry(section, key, line)) return 0;
    // The value is counted as read back, with quotes stripped: a line k="ab" gives 3, room for ab
    // and a zero.
    return static_cast<std::uint32_t>(line.value.size() + 1);
  }

  bool GetString(const char16_t* section, const char16_t* key, char16_t* buffer,
                 std::uint32_t size) override {
    Operation<CfgBallImp> operation(*this);
    Line line;
    // A missing entry leaves the buffer untouched. A found one returns true even when its value
    // was cut to fit.
    if (!FindEntry(NameOrEmpty(section), NameOrEmpty(key), line)) return false;
    CopyTerminated(line.value, buffer, size);
    return true;
  }

  bool SetString(const char16_t* section, const char16_t* key, const char16_t* value) override {
    Operation<CfgBallImp> operation(*this);
    const std::u16string_view sectionName = NameOrEmpty(section);
    const std::u16string_view keyName = NameOrEmpty(key);
    const std::u16string_view valueText = NameOrEmpty(value);
    // A name or value that would break the line apart, or read back as
    // something else, is refused rather than written wrong.
    if (!UsableSectionName(sectionName) || !UsableKey(keyName) || HoldsLineBreak(valueText)) {
      return false;
    }
    try {
      std::u16string entry(keyName);
      entry += u'=';
      entry += ValueText(valueText);
      entry += u"\r\n";

      Line line;
      if (FindEntry(sectionName, keyName, line)) {
        // The whole old line is replaced, line break included, so the entry ends in CR LF even
        // when it was the text's last, unterminated line.
        Replace(line.begin, line.end - line.begin, entry);
        return true;
      }
      std::size_t at = 0;
      // Otherwise the entry goes after the last line of the section's first occurrence. Only a
      // line at the very end of the text can lack a '\n', and the entry then needs a line break
      // before it.
      if (FindSectionEnd(sectionName, at)) {
        if (at > 0 && text_[at - 1] != u'\n') entry.insert(0, u"\r\n");
        Replace(at, 0, entry);
        return true;
      }
      // The section does not occur, so a new header and the entry are appended, after a line break
      // when the last line has none.
      std::u16string added;
      if (!text_.empty() && text_.back() != u'\n') added += u"\r\n";
      added += u'[';
      added += sectionName;
      added += u"]\r\n";
      added += entry;
      Replace(text_.size(), 0, added);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  bool GetInteger(const char16_t* section, const char16_t* key, int width, void* out) override {
    Operation<CfgBallImp> operation(*this);
    if (out == nullptr) return false;
    // Width 1 means a one-byte bool. Signed and unsigned widths of the same size store the same
    // bits.
    if (width != 64 && width != -64 && width != 32 && width != -32 && width != 16 && width != -16 &&
        width != 8 && width != -8 && width != 1) {
      return false;
    }
    Line line;
    if (!FindEntry(NameOrEmpty(section), NameOrEmpty(key), line)) return false;
    // Text that holds no number reads as 0, and the call still returns true.
    const std::int64_t value = cfg_text::ParseInteger(line.value);
    const auto bits = static_cast<std::uint64_t>(value);
    switch (width) {
      case 64:
      case -64:
        std::memcpy(out, &bits, sizeof bits);
        break;
      case 32:
      case -32: {
        // Narrowing keeps the low bits: 300 at width 8 stores 44, and -1 at width 32 stores
        // 0xFFFFFFFF.
        const auto narrow = static_cast<std::uint32_t>(bits);
        std::memcpy(out, &narrow, sizeof narrow);
        break;
      }
      case 16:
      case -16: {
        const auto narrow = static_cast<std::uint16_t>(bits);
        std::memcpy(out, &narrow, sizeof narrow);
        break;
      }
      case 8:
      case -8: {
        const auto narrow = static_cast<std::uint8_t>(bits);
        std::memcpy(out, &narrow, sizeof narrow);
        break;
      }
      default: {
        // Width 1 stores true for any nonzero value, such as yes or 2.
        const bool flag = value != 0;
        std::memcpy(out, &flag, sizeof flag);
        break;
      }
    }
    return true;
  }

  bool SetInteger(const char16_t* section, const char16_t* key, int width,
                  std::int64_t value) override {
    Operation<CfgBallImp> operation(*this);
    // Flags are written as 0 or 1. Every other width writes the full 64-bit value, not narrowed.
    if (width == 1 || width == -1) value = value != 0 ? 1 : 0;
    // Decimal digits, built from the unsigned magnitude so that the smallest
    // 64-bit number needs no negation of a signed value.
    const bool negative = value < 0;
    std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    // Digits are filled in from the end. At most 19 digits, a sign and the zero fit in 24.
    // Example: -42 ends as '-', '4', '2' and a zero, with at pointing at the sign.
    char16_t digits[24];
    std::size_t at = sizeof digits / sizeof digits[0];
    digits[--at] = 0;
    do {
      digits[--at] = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[--at] = u'-';
    // SetString builds its own Operation; the recursive mutex lets this thread lock again.
    return SetString(section, key, digits + at);
  }

 private:
  template <typename Object>
  friend class Operation;
  ~CfgBallImp() override = default;

  // Lengths stay within the 32-bit range because Reserve refuses more, so the cast keeps the
  // value.
  std::uint32_t Length() const { return static_cast<std::uint32_t>(text_.size()); }

  // Makes room for a text of `length` characters; throws std::bad_alloc
  // (leaving the text as it was) when that cannot be done.
  void Reserve(std::size_t length) {
    // While a length fits the room already reserved, nothing is asked of the string. Example: 1500
    // characters with capacity 1000 reserve 2500, and capacity_ becomes 2500.
    if (length <= capacity_) return;
    if (length > std::numeric_limits<std::uint32_t>::max() - kGrowth) throw std::bad_alloc();
    text_.reserve(length + kGrowth);
    capacity_ = static_cast<std::uint32_t>(length + kGrowth);
  }

  void Replace(std::size_t at, std::size_t count, std::u16string_view with) {
    // Room is made before the text changes, so a failing Reserve throws and leaves the text as it
    // was.
    Reserve(text_.size() - count + with.size());
    text_.replace(at, count, with);
  }

  // Returns the first entry in text order whose section and key match without regard to case. The
  // views in found point into text_ and last only until text_ changes.
  bool FindEntry(std::u16string_view section, std::u16string_view key, Line& found) const {
    LineScanner scanner(text_);
    Line line;
    while (scanner.Next(line)) {
      if (line.kind == LineKind::kEntry && NamesEqual(line.section, section) &&
          NamesEqual(line.key, key)) {
        found = line;
        return true;
      }
    }
    return false;
  }

  // Where a new entry of the section's first occurrence goes: after its last
  // line. The section with the empty name always exists (before any header).
  bool FindSectionEnd(std::u16string_view section, std::size_t& at) const {
    LineScanner scanner(text_);
    Line line;
    // The unnamed section is found even in an empty text or in one that starts with a header, and
    // then gives offset 0.
    bool inside = section.empty();
    bool found = inside;
    at = 0;
    while (scanner.Next(line)) {
      if (line.kind == LineKind::kHeader) {
        if (inside) return true;  // the occurrence ends at this header
        inside = NamesEqual(line.section, section);
        found = found || inside;
      }
      // This also covers the header line itself, so a section holding only its header gets entries
      // right after it. Example: in "[a]\r\nx=1\r\n[b]\r\n", section a ends at 10, before [b].
      if (inside) at = line.end;
    }
    // Reaching the end while inside the section leaves at at the text's end.
    return found;
  }

  // The thread inside an operation, set and restored by Operation; the default id when no thread
  // is.
  std::thread::id owner_;
  std::recursive_mutex mutex_;
  // The whole settings text; every offset from LineScanner indexes into it.
  std::u16string text_;
  // The room reserved so far, in characters. It only grows, and it lets Reserve skip reserving
  // while lengths fit.
  std::uint32_t capacity_;
};

}  // namespace

// Both the allocation and the constructor's reserve can throw std::bad_alloc; either gives null.
CfgBall* CreateCfgBallImp(std::uint32_t capacity) {
  try {
    return new CfgBallImp(capacity);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace quarantine
