// The report's computer name on Windows: the COMPUTERNAME variable only, cut to 260 characters.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "package/report_checks.h"
#include "package/submission_report.h"
#include "support/temp_dir.h"

namespace {

TEST(SubmissionReportWin32Test, ComputerNameFromTheVariable) {
  // Saves COMPUTERNAME so it can be restored at the end. A length of 0 or 1024 or more means the
  // value was missing or did not fit, and the variable is then removed instead.
  wchar_t saved[1024] = {};
  const DWORD savedLength = ::GetEnvironmentVariableW(L"COMPUTERNAME", saved, 1024);
  const std::wstring longName(300, L'N');
  const struct {
    const wchar_t* value;
    std::string expected;
  } cases[] = {{L"WINEHOST", "WINEHOST"}, {longName.c_str(), std::string(260, 'N')}, {nullptr, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    ASSERT_TRUE(::SetEnvironmentVariableW(L"COMPUTERNAME", c.value));
    testing_support::TempDir dir;
    // No sources are passed, so the report reads COMPUTERNAME from the environment that was just
    // set.
    ASSERT_TRUE(package::WriteSubmissionReport(dir.path().string(), 1, "a", "b"));
    const auto lines = testing_support::CrLfLines(
        testing_support::ReadFileBytes(testing_support::Utf8Path(dir.Child("Pickwell.xml"))));
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(lines[12], "<computername value=\"" + c.expected + "\" />");
  }
  ::SetEnvironmentVariableW(L"COMPUTERNAME",
                            savedLength > 0 && savedLength < 1024 ? saved : nullptr);
}

}  // namespace
