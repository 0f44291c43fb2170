// The real registry (wine's) follows the contract that the fake is held to.
#include <gtest/gtest.h>

#include <memory>

#include "platform/registry.h"
#include "platform/registry_contract.h"
#include "platform/win32/scoped_registry_key.h"

namespace {

TEST(RegistryWin32Test, FollowsTheRegistryContract) {
  {
    testing_support::ScopedRegistryKey key(testing_support::kRegistryContractKey);
    if (key.existedBefore()) GTEST_SKIP() << "the contract key exists already";
    ASSERT_TRUE(key.ok());
    for (const auto& value : testing_support::RegistryContractValues()) {
      ASSERT_TRUE(key.SetValue(value.name, value.type, value.data)) << value.name;
    }
    testing_support::CheckRegistryContract(platform::HostRegistry());
  }
  // The test's keys are gone again.
  std::unique_ptr<platform::RegistryKey> opened;
  EXPECT_EQ(platform::HostRegistry().OpenLocalMachineKey("SOFTWARE\\Vaultlift Tests", opened),
            platform::kErrorFileNotFound);
}

}  // namespace
