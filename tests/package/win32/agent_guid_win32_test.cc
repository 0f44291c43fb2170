// The agent identity's reading rules against a real registry key that the test creates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "package/agent_guid.h"
#include "package/agent_guid_cases.h"
#include "platform/registry.h"
#include "platform/win32/scoped_registry_key.h"
#include "support/log_fixture.h"

namespace {

class AgentGuidWin32Test : public testing_support::LogFixture {};

// Each value case from AgentGuidValueCases is written as AgentGUID with its registry type, then
// read back through GetAgentGuid. The returned text and the log are checked for each case.
TEST_F(AgentGuidWin32Test, ValueRulesOnARealKey) {
  for (const auto& c : testing_support::AgentGuidValueCases()) {
    SCOPED_TRACE(c.label);
    // Called again for each case, so each case's log is compared as if it were a test of its own.
    SetUp();
    testing_support::ScopedRegistryKey key{std::string(package::kAgentRegistryKey)};
    // The test skips rather than touch a key the host already has.
    if (key.existedBefore()) GTEST_SKIP() << "this host has the agent's key";
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.SetValue("AgentGUID", c.type, c.data));
    EXPECT_EQ(package::GetAgentGuid(), c.expectedText);
    EXPECT_EQ(LoggedMessages(), testing_support::ExpectedLogMessages(c.expectedLog));
  }
}

// Inside the block the key exists without the value, which gives the "read" message. Once the key
// is gone, the same call gives the "open" message.
TEST_F(AgentGuidWin32Test, MissingKeyAndValue) {
  {
    testing_support::ScopedRegistryKey key{std::string(package::kAgentRegistryKey)};
    if (key.existedBefore()) GTEST_SKIP() << "this host has the agent's key";
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(package::GetAgentGuid(), "");
    EXPECT_EQ(LoggedMessages(),
              testing_support::ExpectedLogMessages("Unable to read KA registry key, 0x2"));
  }
  SetUp();
  EXPECT_EQ(package::GetAgentGuid(), "");
  EXPECT_EQ(LoggedMessages(),
            testing_support::ExpectedLogMessages("Unable to open KA registry key, 0x2"));
  // The test removed every key it made.
  std::unique_ptr<platform::RegistryKey> opened;
  // Opening the key again must fail with kErrorFileNotFound, which shows the key was removed.
  EXPECT_EQ(
      platform::HostRegistry().OpenLocalMachineKey(std::string(package::kAgentRegistryKey), opened),
      platform::kErrorFileNotFound);
}

}  // namespace
