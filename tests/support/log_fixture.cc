#include "support/log_fixture.h"

#include <filesystem>
#include <regex>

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

std::vector<std::string> LogFixture::LoggedMessages() const {
  static const std::regex kLine(R"(^\d{1,2}:\d{1,2}:\d{1,2} \d{1,2}-\d{1,2}-\d{4} (.*)$)");
  std::vector<std::string> messages;
  const std::string bytes = LogBytes();
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "log line without CR LF: " << bytes.substr(start);
      break;
    }
    const std::string line = bytes.substr(start, end - start);
    std::smatch match;
    if (std::regex_match(line, match, kLine)) {
      messages.push_back(match[1]);
    } else {
      ADD_FAILURE() << "log line without stamp: " << line;
    }
    start = end + 2;
  }
  return messages;
}

}  // namespace testing_support
