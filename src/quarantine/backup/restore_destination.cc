#include "quarantine/backup/restore_destination.h"

#include <array>

#include "platform/locations.h"
#include "platform/reparse_point.h"
#include "platform/text.h"

namespace quarantine {
namespace {

constexpr std::string_view kForbiddenCharacters = "<>:\"/\\|?*";

// Windows opens the device for these names whatever their extension. The ports are numbered
// 1 to 9 or with the superscript digits one to three (Latin-1 ones, as UTF-8).
bool IsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kDevices = {"con", "prn",    "aux",
                                                               "nul", "conin$", "conout$"};
  for (std::string_view device : kDevices) {
    if (platform::EqualsIgnoringAsciiCase(stem, device)) return true;
  }
  if (stem.size() < 4) return false;
  const std::string_view number = stem.substr(3);
  const bool portNumber = (number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
                          number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
  return portNumber && (platform::EqualsIgnoringAsciiCase(stem.substr(0, 3), "com") ||
                        platform::EqualsIgnoringAsciiCase(stem.substr(0, 3), "lpt"));
}

// Windows drops a name's trailing blanks (and then its trailing dots): a name of dots and blanks
// that ends in a blank names the folder itself or the one above it, never a file in it. (One
// that ends in a dot is kept as it is by the long path form.)
bool NamesAFolderOnWindows(std::string_view name) {
  return name.back() == ' ' && name.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

std::string_view BareFileName(std::string_view originalPath) {
  const std::size_t cut = originalPath.find_last_of("\\/");
  return cut == std::string_view::npos ? std::string_view() : originalPath.substr(cut + 1);
}

bool IsRestorableFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (kForbiddenCharacters.find(c) != std::string_view::npos) return false;
  }
  // A longer name can never be created here: it would fail the same way on every run.
  return !NamesAFolderOnWindows(name) && !IsDeviceName(name) &&
         platform::FitsHostFileNameLength(name);
}

AttributeRule AttributeRuleOf(const SqlValue& fileAttribute) {
  if (fileAttribute.kind() != SqlValue::Kind::Integer) return {true, 0};
  const auto value = static_cast<std::uint32_t>(fileAttribute.Int64());
  if (value == platform::kInvalidFileAttributes || value == platform::kFileAttributeNormal) {
    return {false, 0};
  }
  return {true, value};
}

}  // namespace quarantine
