/*
 * Builds the XML submission report as text and writes it through TextFileWriter, which turns each
 * line end into CR LF. Values that vary per run come from SubmissionReportSources callbacks, so
 * tests can supply fixed ones while HostReportSources reads the clock, system and process. Those
 * values and the e-mail and comment all pass through XmlAttributeText before going into an
 * attribute. FolderOfPath and CutToUtf16Units shape the executable path and the computer name.
 */
#include "package/submission_report.h"

#include "package/os_display_name.h"
#include "package/run_time.h"
#include "package/text_file_writer.h"
#include "platform/locations.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace package {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// A UTF-16 unit that XML 1.0 cannot hold in any form.
bool IsForbiddenInXml(char16_t unit) {
  return (unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\r') || unit == 0xFFFE ||
         unit == 0xFFFF;
}

}  // namespace

// Each value is fetched inside a lambda, so it is read when the report asks for it, not when the
// sources are made.
SubmissionReportSources HostReportSources() {
  return {
      [] { return FormatRunTime(); },
      [] { return GetOsDisplayName(); },
      [] { return CutToUtf16Units(platform::ComputerName(), kMostComputerNameUnits); },
      [] { return FolderOfPath(platform::RunningExecutablePath()); },
  };
}

std::string XmlAttributeText(std::string_view text) {
  // The round trip through UTF-16 turns ill-formed UTF-8 into U+FFFD.
  std::u16string units = platform::Utf8ToUtf16(text);
  // Forbidden units are replaced while still UTF-16, where each is one unit; U+FFFE and U+FFFF are
  // three bytes in UTF-8, and the byte loop below could not spot them.
  for (char16_t& unit : units) {
    if (IsForbiddenInXml(unit)) unit = kReplacement;
  }
  std::string escaped;
  // Escaping goes byte by byte: every byte of a multi-byte UTF-8 sequence is 0x80 or above, so
  // only ASCII characters can match the cases. Example: "a<b" followed by U+0001 gives "a&lt;b"
  // followed by the three bytes of U+FFFD.
  for (const char c : platform::Utf16ToUtf8(units)) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\t':
        escaped += "&#9;";
        break;
      case '\n':
        escaped += "&#10;";
        break;
      case '\r':
        escaped += "&#13;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string FolderOfPath(std::string_view path) {
  // With "/" as the host separator, "/opt/tool/run" gives "/opt/tool", "run" stays "run", and
  // "/run" gives an empty text.
  const std::size_t separator = path.rfind(platform::kHostPathSeparator);
  return std::string(separator == std::string_view::npos ? path : path.substr(0, separator));
}

std::string CutToUtf16Units(std::string_view text, std::size_t units) {
  std::u16string wide = platform::Utf8ToUtf16(text);
  // Text that already fits is returned as given, without a conversion round trip.
  if (wide.size() <= units) return std::string(text);
  std::size_t keep = units;
  // A high surrogate at the cut would lose its partner. With units 3, "ab" plus one character
  // outside the BMP is "a", "b", high, low; wide[2] is high, so keep drops to 2 and the result is
  // "ab".
  if (keep > 0 && IsHighSurrogate(wide[keep - 1])) --keep;  // not half a character
  wide.resize(keep);
  return platform::Utf16ToUtf8(wide);
}

std::string SubmissionReportText(int restoredFileCount, const std::string& email,
                                 const std::string& comment,
                                 const SubmissionReportSources& sources) {
  const std::string count = std::to_string(restoredFileCount);
  std::string text;
  text += "<?xml version = \"1.0\" encoding = \"utf-8\"?>\n";
  text += "<!--Pickwell Results--> \n";
  text += "<Pickwell>\n";
  text += "<Preamble>\n";
  text += "<product_name value=\"Vaultlift\" />\n";
  text += "<version value=\"1.0.0.50\" />\n";
  // runTime is asked twice, here and for scan-end-time, so the two lines may show different
  // seconds.
  text += "<date_run value=\"" + XmlAttributeText(sources.runTime()) + "\" />\n";
  text += "</Preamble>\n";
  text += "<SystemInfo>\n";
  text += "<osversion value=\"" + XmlAttributeText(sources.osName()) + "\"/>\n";
  text += "<windir value=\"C:\\WINDOWS\" />\n";
  text += "<sysdir value=\"C:\\WINDOWS\\system32\" />\n";
  text += "<computername value=\"" + XmlAttributeText(sources.computerName()) + "\" />\n";
  text += "</SystemInfo>\n";
  text += "<CustomerInfo>\n";
  // An empty e-mail or comment drops its whole line, so the report has one or two fewer lines.
  if (!email.empty()) text += "<email-id value=\"" + XmlAttributeText(email) + "\" />\n";
  if (!comment.empty()) text += "<comment value=\"" + XmlAttributeText(comment) + "\" />\n";
  text += "</CustomerInfo>\n";
  text += "<scan-end-time value =\"" + XmlAttributeText(sources.runTime()) + "\" />\n";
  text += "<Scan-Summary>\n";
  text += "<Identified-Files value=\"" + count + "\" />\n";
  text += "<Digitally-Signed value=\"0\" />\n";
  text += "<Skylark value=\"0\" />\n";
  text += "<Suspicious-Files value=\"" + count + "\" />\n";
  text += "<Not-Scanned value=\"0\" />\n";
  text += "</Scan-Summary>\n";
  text += "<Preferences>\n";
  text += "<Online value=\"0\" />\n";
  text += "<Silent value=\"1\" />\n";
  text += "<Contains-Sample value=\"1\" />\n";
  text += "<NRS-Connected value=\"1\" />\n";
  text += "<Proxy-Enabled value=\"0\" />\n";
  text += "<Execution-Path value=\"" + XmlAttributeText(sources.executionFolder()) + "\" />\n";
  text += "<Zip-Path value=\"C:\\ProgramData\\Brelmor\\Vaultlift\\Upload\"/>\n";
  text += "</Preferences>\n";
  text += "</Pickwell>\n";
  return text;
}

bool WriteSubmissionReport(const std::string& stagingFolder, int restoredFileCount,
                           const std::string& email, const std::string& comment,
                           const SubmissionReportSources& sources) {
  TextFileWriter writer;
  if (writer.Open(platform::JoinHostPath(stagingFolder, kSubmissionReportFileName)) !=
      platform::kErrorSuccess) {
    return false;
  }
  writer.Write(SubmissionReportText(restoredFileCount, email, comment, sources));
  // Close writes out the buffer and is true only if every write since Open succeeded, so a partial
  // report gives false.
  return writer.Close();
}

bool WriteSubmissionReport(const std::string& stagingFolder, int restoredFileCount,
                           const std::string& email, const std::string& comment) {
  return WriteSubmissionReport(stagingFolder, restoredFileCount, email, comment,
                               HostReportSources());
}

}  // namespace package
