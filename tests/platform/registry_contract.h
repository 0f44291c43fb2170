// What every registry implementation does, checked against one key holding known values: the
// fake on every target, the real registry under wine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace testing_support {

// The key under HKEY_LOCAL_MACHINE that the contract reads.
inline constexpr char kRegistryContractKey[] = "SOFTWARE\\Vaultlift Tests\\Registry Contract";

struct RegistryContractValue {
  std::string name;
  platform::RegistryValueType type;
  std::vector<std::uint8_t> data;
};

// The values the key must hold before CheckRegistryContract runs.
std::vector<RegistryContractValue> RegistryContractValues();

// Checks the opens and queries of `registry` on the contract key (with gtest expectations).
void CheckRegistryContract(platform::Registry& registry);

}  // namespace testing_support
