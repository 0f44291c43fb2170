// The submission report: its lines byte for byte, the lines left out, escaping read back by an
// independent XML parser, and the failures that make it false.
#include "package/submission_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "package/os_display_name.h"
#include "package/report_checks.h"
#include "platform/locations.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"

namespace {

using testing_support::CrLfLines;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::XmlValuesReadBack;

// Sources with fixed values that record the order in which they are asked.
struct RecordingSources {
  // Records every call to a source, in order; AllLinesByteForByte checks this list.
  std::vector<std::string> asked;
  // Counts runTime calls: the first call gives the start time, later calls give a time one second
  // later. This is how date_run and scan-end-time differ in the expected report.
  int runTimes = 0;
  std::string osName = "Microsoft Windows 10 Enterprise Edition (build 19045), 64-bit";
  std::string computerName = "WS-0042";
  std::string executionFolder = "C:\\Program Files\\Brelmor";

  package::SubmissionReportSources Sources() {
    // The brace list fills SubmissionReportSources in the order its members are declared, so the
    // four lambdas must stay in this order. They capture this, so the RecordingSources object must
    // outlive the sources it returns.
    return {
        [this] {
          asked.push_back("runTime");
          return ++runTimes == 1 ? std::string("Tue Dec  8 03:15:58 2026")
                                 : std::string("Tue Dec  8 03:15:59 2026");
        },
        [this] {
          asked.push_back("osName");
          return osName;
        },
        [this] {
          asked.push_back("computerName");
          return computerName;
        },
        [this] {
          asked.push_back("executionFolder");
          return executionFolder;
        },
    };
  }
};

// The expected bytes for 17 files, the given email and comment, and the recorded sources. Its
// irregular spacing is part of what is checked: a space before CR LF on the comment line, no space
// before "/>" on osversion and Zip-Path, and "value =" on scan-end-time. Lines are 0-based: 6
// date_run, 9 osversion, 12 computername, 15 email-id, 16 comment, 18 scan-end-time, 20 and 23 the
// two file counts, 32 Execution-Path. The windir, sysdir and Zip-Path values come from no source,
// and HostValues leaves them as written here.
const char kFullReport[] =
    "<?xml version = \"1.0\" encoding = \"utf-8\"?>\r\n"
    "<!--Pickwell Results--> \r\n"
    "<Pickwell>\r\n"
    "<Preamble>\r\n"
    "<product_name value=\"Vaultlift\" />\r\n"
    "<version value=\"1.0.0.50\" />\r\n"
    "<date_run value=\"Tue Dec  8 03:15:58 2026\" />\r\n"
    "</Preamble>\r\n"
    "<SystemInfo>\r\n"
    "<osversion value=\"Microsoft Windows 10 Enterprise Edition (build 19045), 64-bit\"/>\r\n"
    "<windir value=\"C:\\WINDOWS\" />\r\n"
    "<sysdir value=\"C:\\WINDOWS\\system32\" />\r\n"
    "<computername value=\"WS-0042\" />\r\n"
    "</SystemInfo>\r\n"
    "<CustomerInfo>\r\n"
    "<email-id value=\"analyst@example.com\" />\r\n"
    "<comment value=\"Vaultlift submission\" />\r\n"
    "</CustomerInfo>\r\n"
    "<scan-end-time value =\"Tue Dec  8 03:15:59 2026\" />\r\n"
    "<Scan-Summary>\r\n"
    "<Identified-Files value=\"17\" />\r\n"
    "<Digitally-Signed value=\"0\" />\r\n"
    "<Skylark value=\"0\" />\r\n"
    "<Suspicious-Files value=\"17\" />\r\n"
    "<Not-Scanned value=\"0\" />\r\n"
    "</Scan-Summary>\r\n"
    "<Preferences>\r\n"
    "<Online value=\"0\" />\r\n"
    "<Silent value=\"1\" />\r\n"
    "<Contains-Sample value=\"1\" />\r\n"
    "<NRS-Connected value=\"1\" />\r\n"
    "<Proxy-Enabled value=\"0\" />\r\n"
    "<Execution-Path value=\"C:\\Program Files\\Brelmor\" />\r\n"
    "<Zip-Path value=\"C:\\ProgramData\\Brelmor\\Vaultlift\\Upload\"/>\r\n"
    "</Preferences>\r\n"
    "</Pickwell>\r\n";

// The report is always written as Pickwell.xml inside the folder passed to WriteSubmissionReport.
std::string ReportPath(const TempDir& dir) { return dir.Child("Pickwell.xml"); }

TEST(SubmissionReportTest, AllLinesByteForByte) {
  TempDir dir;
  // An earlier, longer report is replaced whole.
  testing_support::WriteFileBytes(Utf8Path(ReportPath(dir)), std::string(5000, 'x'));
  RecordingSources sources;
  ASSERT_TRUE(package::WriteSubmissionReport(dir.path().string(), 17, "analyst@example.com",
                                             "Vaultlift submission", sources.Sources()));
  EXPECT_EQ(ReadFileBytes(Utf8Path(ReportPath(dir))), kFullReport);
  // Guards the line indices that the other tests use.
  EXPECT_EQ(CrLfLines(kFullReport).size(), 36u);
  // Each value is asked for in the order of its line.
  EXPECT_EQ(sources.asked, (std::vector<std::string>{"runTime", "osName", "computerName", "runTime",
                                                     "executionFolder"}));
}

TEST(SubmissionReportTest, EmptyEmailOrCommentDropsItsLine) {
  const std::string emailLine = "<email-id value=\"analyst@example.com\" />";
  const std::string commentLine = "<comment value=\"Vaultlift submission\" />";
  const struct {
    std::string email;
    std::string comment;
  } cases[] = {{"", "Vaultlift submission"}, {"analyst@example.com", ""}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email + "|" + c.comment);
    std::vector<std::string> expected = CrLfLines(kFullReport);
    // The comment line (16) is erased before the email line (15), because erasing 15 first would
    // shift the comment line to 15.
    if (c.comment.empty()) expected.erase(expected.begin() + 16);
    if (c.email.empty()) expected.erase(expected.begin() + 15);
    TempDir dir;
    RecordingSources sources;
    ASSERT_TRUE(package::WriteSubmissionReport(dir.path().string(), 17, c.email, c.comment,
                                               sources.Sources()));
    EXPECT_EQ(CrLfLines(ReadFileBytes(Utf8Path(ReportPath(dir)))), expected);
  }
}

// <, >, & and " become entities, but ' is left as is. Tab, LF and CR become numeric references,
// which an XML parser keeps where it would turn literal ones into spaces. NUL, BEL, bytes that are
// not valid UTF-8 and the non-character become U+FFFD. An existing "&amp;" is escaped again.
TEST(SubmissionReportTest, AttributeEscaping) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"plain text", "plain text"},
      {"a<b>c&d\"e'f", "a&lt;b&gt;c&amp;d&quot;e'f"},
      {"&amp;", "&amp;amp;"},
      {"tab\tline\nreturn\r", "tab&#9;line&#10;return&#13;"},
      {std::string("nul\0bell\x07", 9),
       "nul\xef\xbf\xbd"
       "bell\xef\xbf\xbd"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"bad \xff utf-8", "bad \xef\xbf\xbd utf-8"},
      {"non-character \xef\xbf\xbe", "non-character \xef\xbf\xbd"},
      {"C:\\Path\\x", "C:\\Path\\x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(package::XmlAttributeText(c.text), c.expected);
  }
}

TEST(SubmissionReportTest, EscapedValuesReadBackThroughAnXmlParser) {
  // Skipped when python3 is not on the host, because the read-back uses it as the independent XML
  // parser.
  SKIP_WITHOUT_HOST_TOOL("python3");
  TempDir dir;
  RecordingSources sources;
  sources.osName = "Distro \"Quoted\" <edition> & more";
  sources.computerName = "host<&>\"'";
  sources.executionFolder = "/opt/a&b/<c>/\"d\"";
  const std::string email = "a&b<c>\"d\"@example.com";
  // The newline and tab in the comment must come back unchanged, which only works because of the
  // numeric references.
  const std::string comment = "Line one\nLine\ttwo & <three> \"four\" caf\xc3\xa9";
  ASSERT_TRUE(
      package::WriteSubmissionReport(dir.path().string(), 3, email, comment, sources.Sources()));
  const std::string file = ReportPath(dir);
  // The newline inside a value is escaped, so the report still has exactly 36 lines.
  EXPECT_EQ(CrLfLines(ReadFileBytes(Utf8Path(file))).size(), 36u);
  EXPECT_TRUE(XmlValuesReadBack(file, {{"Preamble/date_run", "Tue Dec  8 03:15:58 2026"},
                                       {"SystemInfo/osversion", sources.osName},
                                       {"SystemInfo/computername", sources.computerName},
                                       {"SystemInfo/windir", "C:\\WINDOWS"},
                                       {"CustomerInfo/email-id", email},
                                       {"CustomerInfo/comment", comment},
                                       {"scan-end-time", "Tue Dec  8 03:15:59 2026"},
                                       {"Scan-Summary/Identified-Files", "3"},
                                       {"Preferences/Execution-Path", sources.executionFolder}}));
  // The check itself tells a wrong value from a right one.
  EXPECT_FALSE(XmlValuesReadBack(file, {{"CustomerInfo/comment", "Line one Line two"}}));
}

// Without a sources argument, WriteSubmissionReport reads the real host. Each line that depends on
// the host is checked for its shape, then copied into the expected lines; every other line must
// match kFullReport exactly.
TEST(SubmissionReportTest, HostValues) {
  TempDir dir;
  ASSERT_TRUE(package::WriteSubmissionReport(dir.path().string(), 2, "x@example.com", "c"));
  const std::vector<std::string> lines = CrLfLines(ReadFileBytes(Utf8Path(ReportPath(dir))));
  ASSERT_EQ(lines.size(), 36u);
  std::vector<std::string> expected = CrLfLines(kFullReport);
  expected[15] = "<email-id value=\"x@example.com\" />";
  expected[16] = "<comment value=\"c\" />";
  expected[20] = "<Identified-Files value=\"2\" />";
  expected[23] = "<Suspicious-Files value=\"2\" />";
  // The OS name comes from GetOsDisplayName, escaped the same way the report escapes it.
  expected[9] =
      "<osversion value=\"" + package::XmlAttributeText(package::GetOsDisplayName()) + "\"/>";
  const std::string dateStart = "<date_run value=\"";
  const std::string endStart = "<scan-end-time value =\"";
  const std::string close = "\" />";
  // The two time lines must have the right prefix and suffix, and a non-empty middle that
  // LooksLikeRunTime accepts.
  for (const auto& [index, start] : {std::pair{6, dateStart}, std::pair{18, endStart}}) {
    const std::string& line = lines[index];
    ASSERT_GT(line.size(), start.size() + close.size()) << line;
    EXPECT_EQ(line.substr(0, start.size()), start);
    EXPECT_EQ(line.substr(line.size() - close.size()), close);
    EXPECT_TRUE(testing_support::LooksLikeRunTime(
        line.substr(start.size(), line.size() - start.size() - close.size())))
        << line;
    expected[index] = line;
  }
  // The computer name and the folder of this test program.
  const std::string nameStart = "<computername value=\"";
  ASSERT_EQ(lines[12].substr(0, nameStart.size()), nameStart);
  EXPECT_GT(lines[12].size(), nameStart.size() + close.size()) << "no computer name";
  expected[12] = lines[12];
  const std::string pathStart = "<Execution-Path value=\"";
  ASSERT_EQ(lines[32].substr(0, pathStart.size()), pathStart);
  // The Execution-Path value must be the folder that holds this test program, named package_tests
  // with or without ".exe".
  const std::string folder =
      lines[32].substr(pathStart.size(), lines[32].size() - pathStart.size() - close.size());
  const std::filesystem::path program = Utf8Path(folder) / "package_tests";
  EXPECT_TRUE(std::filesystem::is_regular_file(program) ||
              std::filesystem::is_regular_file(Utf8Path(folder) / "package_tests.exe"))
      << folder;
  expected[32] = lines[32];
  EXPECT_EQ(lines, expected);
}

TEST(SubmissionReportTest, ReportThatCannotBeCreatedIsFalse) {
  TempDir dir;
  RecordingSources sources;
  // Fails both when the target folder does not exist and when a directory stands where
  // Pickwell.xml would go.
  EXPECT_FALSE(
      package::WriteSubmissionReport(dir.Child("no-such-folder"), 1, "a", "b", sources.Sources()));
  // A folder where the report would go.
  std::filesystem::create_directory(Utf8Path(ReportPath(dir)));
  EXPECT_FALSE(package::WriteSubmissionReport(dir.path().string(), 1, "a", "b", sources.Sources()));
}

TEST(SubmissionReportTest, PathsAndCuts) {
  const std::string sep(1, platform::kHostPathSeparator);
  // FolderOfPath drops the last separator and everything after it. A path whose only separator is
  // the first character gives "", and a path with no separator at all comes back unchanged.
  EXPECT_EQ(package::FolderOfPath("a" + sep + "b" + sep + "prog"), "a" + sep + "b");
  EXPECT_EQ(package::FolderOfPath(sep + "prog"), "");
  EXPECT_EQ(package::FolderOfPath("prog"), "prog");
  EXPECT_EQ(package::FolderOfPath(""), "");

  const struct {
    std::string text;
    std::size_t units;
    std::string expected;
  } cuts[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"a\xc3\xa9z", 2, "a\xc3\xa9"},
      // A character outside the basic plane takes two units and is not split.
      {"ab\xf0\x9f\x98\x80", 3, "ab"},
      {"ab\xf0\x9f\x98\x80", 4, "ab\xf0\x9f\x98\x80"},
      {std::string(300, 'N'), 260, std::string(260, 'N')},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(package::CutToUtf16Units(c.text, c.units), c.expected);
  }
}

}  // namespace
