#include "platform/registry_contract.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>

#include "platform/fake_registry.h"  // RegistryStringBytes

namespace testing_support {

namespace {

// Sixty characters: more than a 100-byte buffer holds.
const std::u16string kLongText(60, u'L');

}  // namespace

std::vector<RegistryContractValue> RegistryContractValues() {
  return {
      {"Text", platform::kRegSz, RegistryStringBytes(u"abc")},
      {"Expand", platform::kRegExpandSz, RegistryStringBytes(u"%TEMP%\\x")},
      {"Unterminated", platform::kRegSz, RegistryStringBytes(u"xyz", false)},
      {"Empty", platform::kRegSz, {}},
      {"Number", platform::kRegDword, {1, 2, 3, 4}},
      {"Odd", platform::kRegBinary, {9, 8, 7}},
      {"Long", platform::kRegSz, RegistryStringBytes(kLongText)},
  };
}

void CheckRegistryContract(platform::Registry& registry) {
  std::unique_ptr<platform::RegistryKey> key;

  // A key that does not exist.
  const std::string missing = std::string(kRegistryContractKey) + "\\Missing";
  EXPECT_EQ(registry.OpenLocalMachineKey(missing, key), platform::kErrorFileNotFound);
  EXPECT_EQ(key, nullptr);

  // Names match without regard to case.
  std::string upper = kRegistryContractKey;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  ASSERT_EQ(registry.OpenLocalMachineKey(upper, key), platform::kErrorSuccess);
  ASSERT_NE(key, nullptr);

  // Every value is read back whole into a buffer just large enough, with its type.
  for (const RegistryContractValue& value : RegistryContractValues()) {
    SCOPED_TRACE(value.name);
    std::vector<std::uint8_t> buffer(value.data.size());
    platform::RegistryValueType type = 0xffff;
    std::size_t size = 12345;
    ASSERT_EQ(key->QueryValue(value.name, type, buffer, size), platform::kErrorSuccess);
    EXPECT_EQ(type, value.type);
    EXPECT_EQ(size, value.data.size());
    EXPECT_EQ(buffer, value.data);

    // One byte short: ERROR_MORE_DATA with the type and the size the value needs.
    if (value.data.empty()) continue;
    std::vector<std::uint8_t> small(value.data.size() - 1);
    type = 0xffff;
    size = 12345;
    EXPECT_EQ(key->QueryValue(value.name, type, small, size), platform::kErrorMoreData);
    EXPECT_EQ(type, value.type);
    EXPECT_EQ(size, value.data.size());
  }

  // A 100-byte buffer: a short value fits, a long one does not.
  std::array<std::uint8_t, 100> buffer{};
  platform::RegistryValueType type = 0;
  std::size_t size = 0;
  EXPECT_EQ(key->QueryValue("text", type, buffer, size), platform::kErrorSuccess);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(key->QueryValue("Long", type, buffer, size), platform::kErrorMoreData);
  EXPECT_EQ(size, (kLongText.size() + 1) * 2);

  // An empty buffer holds an empty value and nothing else.
  EXPECT_EQ(key->QueryValue("Empty", type, std::span<std::uint8_t>(), size),
            platform::kErrorSuccess);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(key->QueryValue("Number", type, std::span<std::uint8_t>(), size),
            platform::kErrorMoreData);
  EXPECT_EQ(size, 4u);

  // A value that does not exist.
  EXPECT_EQ(key->QueryValue("NoSuchValue", type, buffer, size), platform::kErrorFileNotFound);
}

}  // namespace testing_support
