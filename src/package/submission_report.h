// The submission report "Pickwell.xml": the product and run time, the machine, the submitter's
// contact data, the number of restored files and fixed preferences, 36 fixed lines (34 or 35
// when the e-mail address or comment is empty), UTF-8 with CR LF line ends.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace package {

inline constexpr std::string_view kSubmissionReportFileName = "Pickwell.xml";

// The computer name shows at most this many UTF-16 code units.
inline constexpr std::size_t kMostComputerNameUnits = 260;

// Where the report's run-time values come from; each is asked just before its line is written.
struct SubmissionReportSources {
  std::function<std::string()> runTime;          // lines date_run and scan-end-time
  std::function<std::string()> osName;           // osversion
  std::function<std::string()> computerName;     // computername
  std::function<std::string()> executionFolder;  // Execution-Path
};

// The host's values: FormatRunTime, GetOsDisplayName, the COMPUTERNAME variable (the host name on
// POSIX hosts), the running executable's folder.
SubmissionReportSources HostReportSources();

// `text` as an XML attribute value: "&", "<", ">" and '"' as entities, tab, line feed and
// carriage return as character references (so a value stays on its line and keeps them when
// parsed), other characters that XML cannot hold (control characters, U+FFFE, U+FFFF,
// ill-formed UTF-8) as U+FFFD.
std::string XmlAttributeText(std::string_view text);

// `path` up to its last host separator (the whole text when it has none).
std::string FolderOfPath(std::string_view path);

// `text` cut to its first `units` UTF-16 code units, never inside a character.
std::string CutToUtf16Units(std::string_view text, std::size_t units);

// The report's text with "\n" line ends.
std::string SubmissionReportText(int restoredFileCount, const std::string& email,
                                 const std::string& comment,
                                 const SubmissionReportSources& sources);

// Writes stagingFolder + "Pickwell.xml" with CR LF line ends, replacing any earlier one. True
// when the whole report reached the file; a report that cannot be created or written
// completely gives false.
bool WriteSubmissionReport(const std::string& stagingFolder, int restoredFileCount,
                           const std::string& email, const std::string& comment,
                           const SubmissionReportSources& sources);
bool WriteSubmissionReport(const std::string& stagingFolder, int restoredFileCount,
                           const std::string& email, const std::string& comment);

}  // namespace package
