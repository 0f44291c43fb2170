// AgentGUID values and what GetAgentGuid makes of them: run against the registry fake on every
// target and against a real registry key under wine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake_registry.h"
#include "platform/registry.h"

namespace testing_support {

struct AgentGuidCase {
  const char* label;
  platform::RegistryValueType type;
  std::vector<std::uint8_t> data;
  std::string expectedText;
  std::string expectedLog;  // empty: nothing is logged
};

// The log messages expected from one expected line ("" for none).
inline std::vector<std::string> ExpectedLogMessages(const std::string& line) {
  return line.empty() ? std::vector<std::string>{} : std::vector<std::string>{line};
}

inline std::vector<AgentGuidCase> AgentGuidValueCases() {
  const char* rejected = "Unable to read KA registry key, 0xd";
  const char* tooLong = "Unable to read KA registry key, 0xea";
  const std::u16string guid = u"{6F1A7C2E-93B4-4D0A-8E21-5C7B9F0D3A64}";
  return {
      {"GUID string", platform::kRegSz, RegistryStringBytes(guid),
       "{6F1A7C2E-93B4-4D0A-8E21-5C7B9F0D3A64}", ""},
      {"expandable string", platform::kRegExpandSz, RegistryStringBytes(u"agent-7"), "agent-7", ""},
      {"no data", platform::kRegSz, {}, "", ""},
      {"terminator only", platform::kRegSz, RegistryStringBytes(u""), "", ""},
      {"ends at its first zero", platform::kRegSz,
       RegistryStringBytes(std::u16string_view(u"ab\0cd", 5)), "ab", ""},
      {"non-ASCII", platform::kRegSz, RegistryStringBytes(u"Gr\u00fc\u00dfe \u20ac"),
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac",
       ""},
      {"48 characters", platform::kRegSz, RegistryStringBytes(std::u16string(48, u'A')),
       std::string(48, 'A'), ""},
      // With its terminator it fills the 100-byte buffer exactly; nothing is lost, so it is taken.
      {"49 characters", platform::kRegSz, RegistryStringBytes(std::u16string(49, u'B')),
       std::string(49, 'B'), ""},
      {"50 characters", platform::kRegSz, RegistryStringBytes(std::u16string(50, u'C')), "",
       tooLong},
      {"49 characters unterminated", platform::kRegSz,
       RegistryStringBytes(std::u16string(49, u'D'), false), "", rejected},
      {"not terminated", platform::kRegSz, RegistryStringBytes(u"abcd", false), "", rejected},
      {"odd size", platform::kRegSz, {'a', 0, 'b', 0, 0}, "", rejected},
      {"DWORD", platform::kRegDword, {1, 0, 0, 0}, "", rejected},
      {"binary holding a string", platform::kRegBinary, RegistryStringBytes(u"abc"), "", rejected},
      {"multi-string", platform::kRegMultiSz, {'a', 0, 0, 0, 0, 0}, "", rejected},
      {"large binary", platform::kRegBinary, std::vector<std::uint8_t>(200, 1), "", tooLong},
  };
}

}  // namespace testing_support
