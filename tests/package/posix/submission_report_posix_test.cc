// Report failures and host values that a POSIX host can provoke: a write past the file size
// limit, and a long COMPUTERNAME.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "package/report_checks.h"
#include "package/submission_report.h"
#include "support/posix/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

package::SubmissionReportSources FixedSources() {
  // Fixed sources keep the report's text the same in both runs, so only the file size limit
  // differs.
  return {[] { return std::string("Tue Dec  8 03:15:58 2026"); },
          [] { return std::string("Debian"); }, [] { return std::string("host"); },
          [] { return std::string("/opt"); }};
}

TEST(SubmissionReportPosixTest, ReportThatCannotBeWrittenCompletelyIsFalse) {
  testing_support::TempDir dir;
  {
    // 200 bytes is below the full report, so a write fails partway and the call returns false.
    testing_support::ScopedFileSizeLimit limit(200);
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(package::WriteSubmissionReport(dir.path().string(), 1, "a@example.com", "c",
                                                FixedSources()));
  }
  // The same report is written whole without the limit.
  EXPECT_TRUE(
      package::WriteSubmissionReport(dir.path().string(), 1, "a@example.com", "c", FixedSources()));
}

TEST(SubmissionReportPosixTest, LongComputerNameIsCut) {
  std::optional<std::string> saved;
  // The environment value is saved and put back before any ASSERT, since a failed ASSERT returns
  // early and would leave the long name in place for later tests.
  if (const char* value = ::getenv("COMPUTERNAME")) saved = value;
  ::setenv("COMPUTERNAME", std::string(300, 'N').c_str(), 1);
  testing_support::TempDir dir;
  // Without sources the report reads the computer name from the environment, as the check below
  // shows.
  const bool written = package::WriteSubmissionReport(dir.path().string(), 1, "a", "b");
  if (saved) {
    ::setenv("COMPUTERNAME", saved->c_str(), 1);
  } else {
    ::unsetenv("COMPUTERNAME");
  }
  ASSERT_TRUE(written);
  const auto lines = testing_support::CrLfLines(
      testing_support::ReadFileBytes(testing_support::Utf8Path(dir.Child("Pickwell.xml"))));
  ASSERT_EQ(lines.size(), 36u);
  // The 13th line carries the name cut from 300 to 260 characters.
  EXPECT_EQ(lines[12], "<computername value=\"" + std::string(260, 'N') + "\" />");
}

}  // namespace
