#include "platform/posix/os_release.h"

#include <fstream>
#include <iterator>

namespace platform::posix {

namespace {

// More than any os-release file holds; a larger one is read only this far.
constexpr std::size_t kMostOsReleaseBytes = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A shell word as os-release files write values: "double" quotes (where a backslash escapes
// $ ` " and \), 'single' quotes, or bare text with backslash escapes, ending at a blank.
std::string UnquoteValue(std::string_view value) {
  std::string text;
  std::size_t i = 0;
  while (i < value.size() && !IsBlank(value[i])) {
    const char c = value[i++];
    if (c == '"') {
      while (i < value.size() && value[i] != '"') {
        if (value[i] == '\\' && i + 1 < value.size() &&
            std::string_view("$`\"\\").find(value[i + 1]) != std::string_view::npos) {
          ++i;
        }
        text += value[i++];
      }
      ++i;  // the closing quote
    } else if (c == '\'') {
      while (i < value.size() && value[i] != '\'') text += value[i++];
      ++i;
    } else if (c == '\\' && i < value.size()) {
      text += value[i++];
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

std::string OsReleasePrettyName(std::string_view text) {
  std::string prettyName;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    constexpr std::string_view kKey = "PRETTY_NAME=";
    if (line.substr(0, kKey.size()) == kKey) {
      prettyName = UnquoteValue(line.substr(kKey.size()));  // the last assignment counts
    }
  }
  return prettyName;
}

std::string ReadOsReleasePrettyName(std::initializer_list<const char*> files) {
  for (const char* file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::string text(kMostOsReleaseBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return OsReleasePrettyName(text);
  }
  return {};
}

}  // namespace platform::posix
