/*
 * SqlValue is a tagged value: each constructor or factory sets kind_ and fills the member that
 * kind selects, leaving the others at their defaults. Copies carry only the selected member, and
 * assignment reuses that copy rule before moving the result in. The accessors return 0 or empty
 * text for any kind they do not serve. Wide() converts a Utf8Text lazily and caches it in the
 * mutable wideText_.
 */
#include "quarantine/backup/sql_value.h"

#include <new>
#include <utility>

#include "platform/text.h"

namespace quarantine {

SqlValue::SqlValue(std::u16string text) : kind_(Kind::WideText), wideText_(std::move(text)) {}

SqlValue::SqlValue(const void* data, std::uint32_t size) : kind_(Kind::Blob) {
  // A null pointer or a zero size still makes a Blob, just an empty one.
  if (data != nullptr && size != 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    CopyBlob(bytes, size);
  }
}

void SqlValue::CopyBlob(const std::uint8_t* bytes, std::size_t size) {
  // A buffer that cannot be had leaves an empty blob, never an exception.
  try {
    blobData_.assign(bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    blobData_.clear();
  }
}

SqlValue SqlValue::FromInteger(std::int64_t value) {
  SqlValue result;
  result.kind_ = Kind::Integer;
  result.integer_ = value;
  // An Integer also keeps its value as a double, so the raw real() member reads the same number.
  result.real_ = static_cast<double>(value);
  return result;
}

SqlValue SqlValue::FromReal(double value) {
  SqlValue result;
  result.kind_ = Kind::Real;
  result.real_ = value;
  return result;
}

SqlValue SqlValue::FromColumnReal(double value) {
  SqlValue result = FromReal(value);
  // Truncation toward zero; values outside the 64-bit range saturate instead of
  // being undefined.
  if (value != value) {
    result.integer_ = 0;
  } else if (value >= 9223372036854775807.0) {
    result.integer_ = INT64_MAX;
  } else if (value <= -9223372036854775808.0) {
    result.integer_ = INT64_MIN;
  } else {
    // For example, 2.7 becomes 2 and -2.7 becomes -2.
    result.integer_ = static_cast<std::int64_t>(value);
  }
  return result;
}

SqlValue SqlValue::FromUtf8Text(std::string text) {
  SqlValue result;
  result.kind_ = Kind::Utf8Text;
  result.utf8Text_ = std::move(text);
  return result;
}

SqlValue SqlValue::FromText(std::string_view utf8) { return SqlValue(platform::Utf8ToUtf16(utf8)); }

SqlValue::SqlValue(const SqlValue& other) : kind_(other.kind_) {
  switch (kind_) {
    case Kind::Integer:
      integer_ = other.integer_;
      break;
    case Kind::Utf8Text:
      utf8Text_ = other.utf8Text_;
      break;
    case Kind::Blob:
      // Going through CopyBlob means a failed allocation leaves the copy an empty blob instead of
      // throwing.
      CopyBlob(other.blobData_.data(), other.blobData_.size());
      break;
    case Kind::Real:
      real_ = other.real_;
      break;
    case Kind::WideText:
      wideText_ = other.wideText_;
      break;
    case Kind::Null:
      break;
  }
}

SqlValue& SqlValue::operator=(const SqlValue& other) {
  if (this != &other) {
    // Copying first, then move-assigning, resets the members the new kind does not select to their
    // defaults.
    SqlValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

std::int32_t SqlValue::Int32() const {
  // Keeping the low 32 bits means an Integer of 4294967301 gives 5.
  return kind_ == Kind::Integer ? static_cast<std::int32_t>(static_cast<std::uint32_t>(integer_))
                                : 0;
}

std::int64_t SqlValue::Int64() const { return kind_ == Kind::Integer ? integer_ : 0; }

const std::u16string& SqlValue::Wide() const {
  static const std::u16string kEmpty;
  if (kind_ == Kind::WideText) return wideText_;
  if (kind_ == Kind::Utf8Text) {
    // The conversion runs on the first call and is cached; an empty Utf8Text needs none and
    // returns the empty cache.
    if (wideText_.empty() && !utf8Text_.empty()) {
      wideText_ = platform::Utf8ToUtf16(utf8Text_);
    }
    return wideText_;
  }
  return kEmpty;
}

// The kinds that Wide() does not serve give an empty string here too.
std::string SqlValue::Text() const { return platform::Utf16ToUtf8(Wide()); }

}  // namespace quarantine
