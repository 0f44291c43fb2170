#include "quarantine/backup/zip_member_compare.h"

#include <string>

#include "platform/case_fold.h"
#include "platform/text.h"

namespace quarantine {
namespace {

// Well-formed UTF-8 survives the way to UTF-16 and back unchanged; ill-formed bytes come back as
// U+FFFD.
bool IsWellFormedUtf8(std::string_view text) {
  return platform::Utf16ToUtf8(platform::Utf8ToUtf16(text)) == text;
}

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

char FoldAscii(char c) { return c == '\\' ? '/' : platform::AsciiLower(c); }

bool SameSeparatorsAndBytes(const std::string& first, const std::string& second) {
  if (first.size() != second.size()) return false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    const char a = first[i] == '\\' ? '/' : first[i];
    const char b = second[i] == '\\' ? '/' : second[i];
    if (a != b) return false;
  }
  return true;
}

}  // namespace

bool ZipMemberNamesEqual(std::string_view first, std::string_view second) {
  // Ill-formed names would all compare as U+FFFD: they have no case to ignore, only their bytes.
  if (!IsWellFormedUtf8(first) || !IsWellFormedUtf8(second)) return first == second;
  std::size_t i = 0;
  for (; i < first.size() && i < second.size(); ++i) {
    if (!IsAscii(first[i]) || !IsAscii(second[i])) {
      return SameSeparatorsAndBytes(platform::LowerCaseUtf8(first.substr(i)),
                                    platform::LowerCaseUtf8(second.substr(i)));
    }
    if (FoldAscii(first[i]) != FoldAscii(second[i])) return false;
  }
  return i == first.size() && i == second.size();
}

}  // namespace quarantine
