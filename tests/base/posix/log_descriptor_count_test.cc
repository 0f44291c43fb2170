// The log reopens its file for every line: each line must give its descriptor back, or a long run
// runs out of them (and every later file the run opens fails). Counted in /proc/self/fd.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log.h"
#include "support/log_fixture.h"
#include "support/posix/process_checks.h"

namespace {

using testing_support::OpenDescriptorCount;
constexpr int kLines = 300;

class LogDescriptorCountTest : public testing_support::LogFixture {};

TEST_F(LogDescriptorCountTest, EveryLineGivesItsDescriptorBack) {
  ASSERT_EQ(base::LogMessage(base::kLogLevelMain, base::kLogMain, "first line"), 0);
  const std::size_t before = OpenDescriptorCount();
  for (int i = 0; i < kLines; ++i) {
    ASSERT_EQ(base::LogMessage(base::kLogLevelMain, base::kLogMain, "line %d", i), 0);
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(kLines + 1));
  EXPECT_EQ(messages.back(), "line " + std::to_string(kLines - 1));
}

}  // namespace
