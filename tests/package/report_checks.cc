/*
 * Implements the report tests' shared checks: a fixed-shape match for the run time, a CR LF line
 * splitter that reports stray breaks as test failures, and a read-back that runs a python3 script
 * through the host shell.
 */
#include "package/report_checks.h"

#include <gtest/gtest.h>

#include "support/host_tools.h"

namespace testing_support {

bool LooksLikeRunTime(const std::string& text) {
  static const std::string kWeekdays = "Sun Mon Tue Wed Thu Fri Sat ";
  static const std::string kMonths = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec ";
  // "Www Mmm dd hh:mm:ss yyyy": W weekday, M month, d day (first may be a blank), 9 digit.
  static const std::string kShape = "WWW MMM dd 99:99:99 9999";
  if (text.size() != kShape.size()) return false;
  // Weekday and month are looked up with their following blank, four characters each, and a hit
  // counts only at a multiple of 4, so a text starting 'un M', which spans two names, is rejected.
  const std::size_t weekday = kWeekdays.find(text.substr(0, 4));
  const std::size_t month = kMonths.find(text.substr(4, 4));
  if (weekday == std::string::npos || weekday % 4 != 0) return false;
  if (month == std::string::npos || month % 4 != 0) return false;
  // Position 8 is the only 'd' that may be a blank, for one-digit days.
  for (std::size_t i = 8; i < kShape.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    switch (kShape[i]) {
      case 'd':
        if (!digit && !(i == 8 && c == ' ')) return false;
        break;
      case '9':
        if (!digit) return false;
        break;
      default:
        if (c != kShape[i]) return false;
    }
  }
  return true;
}

std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    // A last line without CR LF is reported and dropped.
    if (end == std::string::npos) {
      ADD_FAILURE() << "text ends without CR LF: " << bytes.substr(start);
      break;
    }
    std::string line = bytes.substr(start, end - start);
    if (line.find_first_of("\r\n") != std::string::npos) ADD_FAILURE() << "bare break: " << line;
    lines.push_back(std::move(line));
    start = end + 2;
  }
  return lines;
}

bool XmlValuesReadBack(const std::string& file, const std::vector<XmlValue>& values) {
  // The script compares the value attributes of the elements at the path arguments, in order, with
  // the expected arguments; a missing element gives None, which never equals a string, so the
  // check fails.
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "found = [(e.get('value') if e is not None else None) for e in\n"
      "         (root.find(path) for path in sys.argv[2::2])]\n"
      "sys.exit(0 if found == sys.argv[3::2] else 1)\n";
  std::string command = "python3 -c " + ShellQuote(script) + " " + ShellQuote(file);
  for (const XmlValue& value : values) {
    command += " " + ShellQuote(value.elementPath) + " " + ShellQuote(value.expected);
  }
  return RunHostCommand(command);
}

}  // namespace testing_support
