// The agent identity's reading rules, driven through the registry fake.
#include "package/agent_guid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/agent_guid_cases.h"
#include "platform/fake_registry.h"
#include "support/log_fixture.h"

namespace {

using testing_support::FakeRegistry;

class AgentGuidTest : public testing_support::LogFixture {};

// Each value case from AgentGuidValueCases gets a fake registry holding only that AgentGUID value
// under kAgentRegistryKey. The test then checks three things: the returned text, the exact log
// lines, and that openKeys() is back to 0, so every key the read opened was closed again, on
// success and on each rejection alike.
TEST_F(AgentGuidTest, ValueRules) {
  for (const auto& c : testing_support::AgentGuidValueCases()) {
    SCOPED_TRACE(c.label);
    // The log fixture is reset for every case. Without it, messages from earlier cases would pile
    // up and the exact log comparison would fail from the second case onwards.
    SetUp();  // a fresh log per case
    FakeRegistry registry;
    registry.SetValue(std::string(package::kAgentRegistryKey), "AgentGUID", c.type, c.data);
    EXPECT_EQ(package::GetAgentGuid(registry), c.expectedText);
    EXPECT_EQ(LoggedMessages(), testing_support::ExpectedLogMessages(c.expectedLog));
    EXPECT_EQ(registry.openKeys(), 0);
  }
}

TEST_F(AgentGuidTest, ReadsTheNamedKeyAndValue) {
  FakeRegistry registry;
  registry.SetValue(std::string(package::kAgentRegistryKey), "AgentGUID", platform::kRegSz,
                    testing_support::RegistryStringBytes(u"x"));
  EXPECT_EQ(package::GetAgentGuid(registry), "x");
  // The fake records the last key path opened and the last value name queried, so this pins the
  // full key path and the value name that GetAgentGuid asks for.
  EXPECT_EQ(registry.lastOpened(), "SOFTWARE\\Corvel Works\\KVS\\Shared Components\\Framework");
  EXPECT_EQ(registry.lastQueried(), "AgentGUID");
}

// Open failures and read failures give different log lines, each with the code in hex. A missing
// key or a missing value gives 0x2, and an injected access-denied error gives 0x5. The result is
// empty text in every row.
TEST_F(AgentGuidTest, FailuresAreLoggedWithTheirCode) {
  const struct {
    const char* label;
    bool keyExists;
    bool valueExists;
    platform::Win32Error openError;
    platform::Win32Error queryError;
    std::string expectedLog;
  } cases[] = {
      {"no key", false, false, 0, 0, "Unable to open KA registry key, 0x2"},
      {"key refused", true, true, platform::kErrorAccessDenied, 0,
       "Unable to open KA registry key, 0x5"},
      {"no value", true, false, 0, 0, "Unable to read KA registry key, 0x2"},
      {"value refused", true, true, 0, platform::kErrorAccessDenied,
       "Unable to read KA registry key, 0x5"},
      {"other key only", false, true, 0, 0, "Unable to open KA registry key, 0x2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    FakeRegistry registry;
    // When keyExists is false, the value is placed under the parent key instead. The "other key
    // only" row thus checks that a value elsewhere in the tree does not satisfy the lookup.
    const std::string key = c.keyExists ? std::string(package::kAgentRegistryKey)
                                        : "SOFTWARE\\Corvel Works\\KVS\\Shared Components";
    registry.AddKey(key);
    if (c.valueExists) {
      registry.SetValue(key, "AgentGUID", platform::kRegSz,
                        testing_support::RegistryStringBytes(u"{guid}"));
    }
    // The rows that pass 0 here expect only the failures that the missing key or value causes by
    // itself.
    registry.FailOpens(c.openError);
    registry.FailQueries(c.queryError);
    EXPECT_EQ(package::GetAgentGuid(registry), "");
    EXPECT_EQ(LoggedMessages(), testing_support::ExpectedLogMessages(c.expectedLog));
    EXPECT_EQ(registry.openKeys(), 0);
  }
}

}  // namespace
