// Checks shared by the report's tests: the run-time pattern, the report's lines, and an
// independent XML parser (python3's xml.etree) reading values back.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// True when `text` has the run time's form "Www Mmm dd hh:mm:ss yyyy".
bool LooksLikeRunTime(const std::string& text);

// The lines of a CR LF text; a line break that is not CR LF, or a missing last one, fails the
// test.
std::vector<std::string> CrLfLines(const std::string& bytes);

// An element (an ElementTree path below the root) and the "value" attribute it should have.
struct XmlValue {
  std::string elementPath;
  std::string expected;
};

// True when python3's XML parser reads `file` and finds every one of `values`.
bool XmlValuesReadBack(const std::string& file, const std::vector<XmlValue>& values);

}  // namespace testing_support
