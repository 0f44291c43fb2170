#include "support/log_fixture.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/log.h"
#include "platform/locations.h"
#include "support/temp_dir.h"

namespace testing_support {

using testing_support::Utf8Path;

void LogFixture::SetUp() {
  // ctest gives the POSIX build its own data folder; under wine the fixed Windows folder is made.
  std::filesystem::create_directories(Utf8Path(platform::DefaultDataFolder()));
  std::filesystem::remove(Utf8Path(base::GetLogFilePath()));
}

std::string LogFixture::LogBytes() const {
  return testing_support::ReadFileBytes(Utf8Path(base::GetLogFilePath()));
}

namespace {

// Takes 1 to `most` decimal digits from the front of `text`.
bool TakeDigits(std::string_view& text, std::size_t least, std::size_t most) {
  std::size_t count = 0;
  while (count < text.size() && count < most && text[count] >= '0' && text[count] <= '9') ++count;
  if (count < least) return false;
  text.remove_prefix(count);
  return true;
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// Drops the stamp "H:M:S D-M-YYYY " (no field zero-padded) from the front of `line`.
bool TakeStamp(std::string_view& line) {
  return TakeDigits(line, 1, 2) && TakeChar(line, ':') && TakeDigits(line, 1, 2) &&
         TakeChar(line, ':') && TakeDigits(line, 1, 2) && TakeChar(line, ' ') &&
         TakeDigits(line, 1, 2) && TakeChar(line, '-') && TakeDigits(line, 1, 2) &&
         TakeChar(line, '-') && TakeDigits(line, 4, 4) && TakeChar(line, ' ');
}

}  // namespace

std::vector<std::string> LogFixture::LoggedMessages() const {
  std::vector<std::string> messages;
  const std::string bytes = LogBytes();
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "log line without CR LF: " << bytes.substr(start);
      break;
    }
    const std::string_view line = std::string_view(bytes).substr(start, end - start);
    std::string_view message = line;
    if (line.empty() && !messages.empty()) {
      messages.back() += '\n';  // a message that ends in a line break
    } else if (!TakeStamp(message)) {
      ADD_FAILURE() << "log line without stamp: " << line;
    } else if (message.find_first_of("\r\n") != std::string_view::npos) {
      ADD_FAILURE() << "log line with a line break inside: " << line;
    } else {
      messages.emplace_back(message);
    }
    start = end + 2;
  }
  return messages;
}

}  // namespace testing_support
