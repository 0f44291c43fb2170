#include "package/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using package::JsonString;

TEST(JsonStringTest, QuotesAndEscapesWhatJsonRequires) {
  struct Case {
    std::string text;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"plain.exe", "\"plain.exe\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir\\a.exe", "\"C:\\\\dir\\\\a.exe\""},
      {"a/b", "\"a/b\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      // Non-ASCII stays as its UTF-8 bytes: R\u00e9sum\u00e9, \u65e5\u672c, an emoji.
      {"R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
       "\"R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\""},
      // Ill-formed UTF-8 (here a lone continuation byte) becomes U+FFFD.
      {"a\x80z", "\"a\xEF\xBF\xBDz\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

}  // namespace
