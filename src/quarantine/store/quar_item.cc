/*
 * Converts between the index's text columns and the store's item records. Identifiers and creation
 * times are formatted into fixed text layouts and parsed back out of them, and rows of the item,
 * file and version tables become records through column accessors that check bounds. The parsers
 * follow the runtime's scanning rules: hexadecimal fields saturate at 32 bits and stop at the
 * first other character, decimal fields count a sign against their width, and a field that fails
 * stops the scan and leaves later fields 0. Missing columns read as 0 or empty, so a short row
 * still yields a record.
 */
#include "quarantine/store/quar_item.h"

#include <cstdio>
#include <utility>

#include "platform/text.h"

namespace quarantine {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digits from `at` up to `maxDigits` or the first other character,
// saturating at 32 bits as the runtime's conversion does.
std::uint32_t ReadHex(std::string_view text, std::size_t at, std::size_t maxDigits) {
  std::uint64_t value = 0;
  for (std::size_t i = at; i < text.size() && i - at < maxDigits; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) break;
    value = value * 16 + static_cast<unsigned>(digit);
    // Clamping at each step keeps the 64-bit accumulator from overflowing on long digit runs: nine
    // 'f's give 0xFFFFFFFF, and any further digits leave it there.
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(value);
}

// Used as maxDigits to mean reading on until a character that is not a hexadecimal digit.
constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%0Nd" field: leading white space, an optional sign, 1 to `width`
// characters in all (sign included, as the runtime counts them).
bool ScanDecimal(std::string_view text, std::size_t& at, int width, int& out) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  std::size_t i = at;
  int used = 0;
  bool negative = false;
  // The sign uses up one character of the width: with width 2, "-5" reads as -5, but "-12" reads
  // only -1 and leaves the 2 for the next field.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
    ++used;
  }
  long value = 0;
  int digits = 0;
  while (i < text.size() && used < width && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    ++i;
    ++used;
    ++digits;
  }
  // A sign with no digit after it fails the field, and `at` stays just past the white space, so
  // nothing beyond it is consumed.
  if (digits == 0) return false;
  at = i;
  out = static_cast<int>(negative ? -value : value);
  return true;
}

}  // namespace

std::string FormatItemId(const QuarItemId& id) {
  char text[37];
  // Into 37 bytes go 36 characters and the terminator; each field's width matches its type, so the
  // hyphens always fall at positions 8, 13, 18 and 23.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(id.data1), static_cast<unsigned>(id.data2),
                static_cast<unsigned>(id.data3), id.data4[0], id.data4[1], id.data4[2], id.data4[3],
                id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
  return std::string(text, 36);
}

QuarItemId ParseItemId(std::string_view text) {
  QuarItemId id;
  // The first three fields have no digit limit and stop at the hyphen that follows them; data2 and
  // data3 keep only the low 16 bits of what was read.
  id.data1 = ReadHex(text, 0, kUnbounded);
  id.data2 = static_cast<std::uint16_t>(ReadHex(text, 9, kUnbounded));
  id.data3 = static_cast<std::uint16_t>(ReadHex(text, 14, kUnbounded));
  // data4[0] is limited to two digits because no hyphen follows it, while data4[1] at position 21
  // runs to the hyphen at 23.
  id.data4[0] = static_cast<std::uint8_t>(ReadHex(text, 19, 2));
  id.data4[1] = static_cast<std::uint8_t>(ReadHex(text, 21, kUnbounded));
  // The last six bytes run together with no separator, so each is read as exactly two digits,
  // starting at positions 24, 26, and so on up to 34.
  for (std::size_t i = 2; i < 8; ++i) {
    id.data4[i] = static_cast<std::uint8_t>(ReadHex(text, 24 + (i - 2) * 2, 2));
  }
  return id;
}

QuarTime ParseCreationTime(std::string_view text) {
  // The fields in order, each with its width and the character after it.
  struct Field {
    int width;
    char separator;
  };
  // After the seconds field comes '\0', which ends the loop, so any text after the seconds is
  // ignored.
  static constexpr Field kFields[] = {{4, '-'}, {2, '-'}, {2, ' '}, {2, ':'}, {2, ':'}, {2, '\0'}};
  int values[6] = {};
  std::size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    // A field that fails stops the scan: "0007-2" gives year 7 and month 2, and leaves day, hour,
    // minute and second at 0.
    if (!ScanDecimal(text, at, kFields[i].width, values[i])) break;
    const char separator = kFields[i].separator;
    if (separator == '\0') break;
    if (separator == ' ') {
      // A blank in the format matches any run of white space, also none.
      while (at < text.size() && IsSpace(text[at])) ++at;
    } else {
      // When the separator is missing, the scan stops before the next field, which stays 0 even if
      // digits follow.
      if (at >= text.size() || text[at] != separator) break;
      ++at;
    }
  }
  QuarTime time;
  time.year = static_cast<std::uint16_t>(values[0]);
  time.month = static_cast<std::uint16_t>(values[1]);
  time.day = static_cast<std::uint16_t>(values[2]);
  time.hour = static_cast<std::uint16_t>(values[3]);
  time.minute = static_cast<std::uint16_t>(values[4]);
  time.second = static_cast<std::uint16_t>(values[5]);
  return time;
}

std::string FormatCreationTime(const QuarTime& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  return text;
}

// Each part is cleared before it is dropped; the members own their memory, so the resets set the
// order in which they are released.
void FreeQuarItem(std::unique_ptr<QuarItem> item) {
  if (!item) return;
  item->additionalInfo.clear();
  item->additionalInfo.shrink_to_fit();
  item->detectionName.reset();
  for (auto& entry : item->entries) {
    if (entry) {
      entry->name.clear();
      entry->fileInfo.reset();
      entry.reset();
    }
  }
  item->entries.clear();
  item->version.reset();
  item->backupPath.reset();
  item.reset();
}

std::optional<std::string> CopyColumnText(const SqlRow& row, std::size_t column) {
  if (column >= row.size()) return std::nullopt;
  // The length is counted in UTF-16 code units before conversion: 259 units are kept, while 260
  // units or an empty column give none.
  const std::u16string& text = row[column].Wide();
  if (text.empty() || text.size() > kMaxColumnText) return std::nullopt;
  return platform::Utf16ToUtf8(text);
}

// A column past the end of the row gives 0; converting a column that exists is left to SqlValue.
std::int32_t ColumnInt32(const SqlRow& row, std::size_t column) {
  return column < row.size() ? row[column].Int32() : 0;
}

std::int64_t ColumnInt64(const SqlRow& row, std::size_t column) {
  return column < row.size() ? row[column].Int64() : 0;
}

std::string ColumnText(const SqlRow& row, std::size_t column) {
  return column < row.size() ? row[column].Text() : std::string();
}

std::unique_ptr<QuarItem> ItemFromRow(const SqlRow& row) {
  auto item = std::make_unique<QuarItem>();
  // Column 0 is parsed whatever its form; text that is not an identifier yields only the parts
  // ReadHex reaches before a character that is not a digit.
  item->id = ParseItemId(ColumnText(row, 0));
  item->creationTime = ParseCreationTime(ColumnText(row, 1));
  item->detectType = ColumnInt32(row, 2);
  item->detectionName = CopyColumnText(row, 3);
  // Columns 4 and 6 (reScannable and submitted) are skipped.
  item->virusType = ColumnInt32(row, 5);
  // additionalInfo is taken only from a blob column; a column of any other kind leaves it empty.
  if (row.size() > 7 && row[7].kind() == SqlValue::Kind::Blob) {
    item->additionalInfo = row[7].BlobData();
  }
  return item;
}

std::unique_ptr<QuarItemEntry> FileEntryFromRow(const SqlRow& row) {
  auto entry = std::make_unique<QuarItemEntry>();
  entry->kind = kEntryFile;
  // The name comes from originalPath through ColumnText, with no length limit, unlike
  // actorProcessName, which goes through CopyColumnText.
  entry->name = ColumnText(row, 3);
  auto info = std::make_unique<QuarFileInfo>();
  // The signed 64-bit columns are cast to unsigned, which keeps their bits unchanged.
  info->fileSize = static_cast<std::uint64_t>(ColumnInt64(row, 5));
  info->createTime = static_cast<std::uint64_t>(ColumnInt64(row, 6));
  info->modifyTime = static_cast<std::uint64_t>(ColumnInt64(row, 7));
  info->accessTime = static_cast<std::uint64_t>(ColumnInt64(row, 8));
  info->actorProcessName = CopyColumnText(row, 9);
  info->isCreated = static_cast<std::uint32_t>(ColumnInt32(row, 10));
  info->fileAttribute = static_cast<std::uint64_t>(ColumnInt64(row, 11));
  entry->fileInfo = std::move(info);
  return entry;
}

std::unique_ptr<QuarVersionInfo> VersionFromRow(const SqlRow& row) {
  auto version = std::make_unique<QuarVersionInfo>();
  // Columns 0 and 2 (guid and scanner) are not kept.
  version->itemId = static_cast<std::uint32_t>(ColumnInt32(row, 1));
  version->major = static_cast<std::uint32_t>(ColumnInt32(row, 3));
  version->minor = static_cast<std::uint32_t>(ColumnInt32(row, 4));
  // Widened from a 32-bit unsigned value, so the upper 32 bits of creationDate are always 0.
  version->creationDate = static_cast<std::uint32_t>(ColumnInt32(row, 5));
  version->additional = ColumnText(row, 6);
  return version;
}

}  // namespace quarantine
