// Without a registry the agent identity is empty after the open's log line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/agent_guid.h"
#include "support/log_fixture.h"

namespace {

class AgentGuidPosixTest : public testing_support::LogFixture {};

TEST_F(AgentGuidPosixTest, HostHasNoAgentKey) {
  EXPECT_EQ(package::GetAgentGuid(), "");
  EXPECT_EQ(LoggedMessages(), std::vector<std::string>{"Unable to open KA registry key, 0x2"});
}

}  // namespace
