// This host's version facts and name as wine reports them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/system_info.h"

namespace {

// Checks the version facts that the code reads: an NT platform id, a major version of 5 or more
// and a non-zero build.
TEST(SystemInfoWin32Test, VersionFactsAreRead) {
  const platform::HostSystemFacts facts = platform::ReadHostSystemFacts();
  ASSERT_TRUE(facts.isWindows);
  EXPECT_TRUE(facts.windows.versionRead);
  EXPECT_EQ(facts.windows.platformId, platform::kVerPlatformWin32Nt);
  EXPECT_GE(facts.windows.majorVersion, 5u);
  EXPECT_GT(facts.windows.buildNumber, 0u);
  // This test executable is a 64-bit x86 program.
  EXPECT_EQ(facts.windows.processorArchitecture, platform::kProcessorArchitectureAmd64);
  // GetProductInfo exists from major version 6 on. It is called with the same major and minor
  // numbers and service pack 0, and its answer must equal what was read.
  if (facts.windows.majorVersion >= 6) {
    DWORD type = 0;
    ASSERT_TRUE(
        ::GetProductInfo(facts.windows.majorVersion, facts.windows.minorVersion, 0, 0, &type));
    EXPECT_EQ(facts.windows.productInfo, type);
  }
}

TEST(SystemInfoWin32Test, ComputerNameFromTheVariableOnly) {
  // GetEnvironmentVariableW returns the length without the terminator when the value fits, a
  // larger needed size when it does not, and 0 when the variable is unset. At the end the value is
  // restored only if it fit; otherwise the variable is left unset.
  wchar_t saved[1024] = {};
  const DWORD savedLength = ::GetEnvironmentVariableW(L"COMPUTERNAME", saved, 1024);
  const std::wstring longName(300, L'N');
  const struct {
    const wchar_t* value;  // null: unset
    std::string expected;
  } cases[] = {
      {L"WINEHOST", "WINEHOST"},
      {L"Caf\u00e9", "Caf\xc3\xa9"},
      {longName.c_str(), std::string(300, 'N')},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // A null value removes the variable, which must give an empty name; the non-ASCII case comes
    // back as UTF-8.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"COMPUTERNAME", c.value));
    EXPECT_EQ(platform::ComputerName(), c.expected);
  }
  ::SetEnvironmentVariableW(L"COMPUTERNAME",
                            savedLength > 0 && savedLength < 1024 ? saved : nullptr);
}

}  // namespace
