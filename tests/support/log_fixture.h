// Points the test at a fresh, empty log in the program's data folder and reads it back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

class LogFixture : public testing::Test {
 protected:
  void SetUp() override;

  // The messages of the log's lines, each checked for its stamp and CR LF ending and returned
  // without them; a message that ends in a line break keeps it as "\n".
  std::vector<std::string> LoggedMessages() const;

  // The raw bytes of the log file.
  std::string LogBytes() const;
};

}  // namespace testing_support
