// One typed value of the index database: a parameter to bind or a column read
// from a result row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarantine {

class SqlValue {
 public:
  enum class Kind { Integer, Utf8Text, Blob, Null, Real, WideText };

  // Null.
  SqlValue() = default;
  // WideText.
  explicit SqlValue(std::u16string text);
  // Blob: the bytes are copied.
  SqlValue(const void* data, std::uint32_t size);

  static SqlValue FromInteger(std::int64_t value);
  static SqlValue FromReal(double value);
  static SqlValue FromUtf8Text(std::string text);
  // WideText holding the UTF-16 form of `utf8`.
  static SqlValue FromText(std::string_view utf8);
  // Real as read from a row: the integer member is the real truncated toward
  // zero.
  static SqlValue FromColumnReal(double value);

  // Copies carry only the member that the kind selects.
  SqlValue(const SqlValue& other);
  SqlValue& operator=(const SqlValue& other);
  SqlValue(SqlValue&&) noexcept = default;
  SqlValue& operator=(SqlValue&&) noexcept = default;

  Kind kind() const { return kind_; }

  // The low 32 bits of an Integer; 0 for any other kind.
  std::int32_t Int32() const;
  // An Integer's value; 0 for any other kind.
  std::int64_t Int64() const;
  // WideText, or a Utf8Text converted (and cached) on first use; empty for
  // every other kind.
  const std::u16string& Wide() const;
  // The same text as UTF-8.
  std::string Text() const;
  // The bytes of a Blob (meaningful only for that kind).
  const std::vector<std::uint8_t>& BlobData() const { return blobData_; }
  std::uint32_t BlobSize() const { return static_cast<std::uint32_t>(blobData_.size()); }
  // Raw members, for binding.
  std::int64_t integer() const { return integer_; }
  double real() const { return real_; }
  const std::string& utf8Text() const { return utf8Text_; }

 private:
  void CopyBlob(const std::uint8_t* bytes, std::size_t size);

  Kind kind_ = Kind::Null;
  std::int64_t integer_ = 0;
  std::string utf8Text_;
  mutable std::u16string wideText_;  // also the cache of a Utf8Text
  std::vector<std::uint8_t> blobData_;
  double real_ = 0;
};

// One result row: a value per column, in column order.
using SqlRow = std::vector<SqlValue>;

}  // namespace quarantine
