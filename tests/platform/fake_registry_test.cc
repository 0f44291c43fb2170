// The registry fake follows the registry's contract, so tests driven by it mean the real thing.
#include "platform/fake_registry.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/registry_contract.h"

namespace {

TEST(FakeRegistryTest, FollowsTheRegistryContract) {
  testing_support::FakeRegistry registry;
  // Each contract value is stored under the one contract key before the shared contract check
  // runs.
  for (const auto& value : testing_support::RegistryContractValues()) {
    registry.SetValue(testing_support::kRegistryContractKey, value.name, value.type, value.data);
  }
  testing_support::CheckRegistryContract(registry);
  // Every key the contract check opened has been closed again.
  EXPECT_EQ(registry.openKeys(), 0);
}

TEST(FakeRegistryTest, CountsOpenKeysAndFailsWhenTold) {
  testing_support::FakeRegistry registry;
  registry.AddKey("A\\B");
  std::unique_ptr<platform::RegistryKey> key;
  // The key was added as "A\\B", so this lower-case lookup checks that key names ignore case.
  ASSERT_EQ(registry.OpenLocalMachineKey("a\\b", key), platform::kErrorSuccess);
  EXPECT_EQ(registry.openKeys(), 1);
  // lastOpened keeps the spelling that was asked for, not the stored one.
  EXPECT_EQ(registry.lastOpened(), "a\\b");

  registry.FailQueries(platform::kErrorAccessDenied);
  platform::RegistryValueType type = 0;
  std::size_t size = 0;
  std::uint8_t byte = 0;
  // A query failure set with FailQueries applies even through a key that opened successfully.
  EXPECT_EQ(key->QueryValue("x", type, std::span<std::uint8_t>(&byte, 1), size),
            platform::kErrorAccessDenied);
  key.reset();
  EXPECT_EQ(registry.openKeys(), 0);

  registry.FailOpens(platform::kErrorAccessDenied);
  EXPECT_EQ(registry.OpenLocalMachineKey("A\\B", key), platform::kErrorAccessDenied);
  // A failed open leaves the key pointer reset to null.
  EXPECT_EQ(key, nullptr);
}

}  // namespace
