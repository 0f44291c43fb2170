// A POSIX host has no registry: no key opens.
#include <gtest/gtest.h>

#include <memory>

#include "platform/registry.h"

namespace {

TEST(RegistryPosixTest, NoKeyOpens) {
  for (const char* subKey :
       {"SOFTWARE", "SOFTWARE\\Corvel Works\\KVS\\Shared Components\\Framework", ""}) {
    SCOPED_TRACE(subKey);
    std::unique_ptr<platform::RegistryKey> key;
    EXPECT_EQ(platform::HostRegistry().OpenLocalMachineKey(subKey, key),
              platform::kErrorFileNotFound);
    EXPECT_EQ(key, nullptr);
  }
}

}  // namespace
