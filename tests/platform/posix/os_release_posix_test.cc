// PRETTY_NAME from os-release files, with the files' shell quoting.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/os_release.h"
#include "support/temp_dir.h"

namespace {

TEST(OsReleasePosixTest, PrettyNameQuoting) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Single \"quoted\"'\n", "Single \"quoted\""},
      {"PRETTY_NAME=Bare\\ words and more\n", "Bare words"},
      {"PRETTY_NAME=\"Esc \\\"q\\\" \\\\ \\$x \\n\"\n", "Esc \"q\" \\ $x \\n"},
      {"PRETTY_NAME=\"CRLF\"\r\n", "CRLF"},
      {"  PRETTY_NAME=\"Indented\"\n", "Indented"},
      {"# PRETTY_NAME=\"comment\"\nNAME=x\n", ""},
      {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"last\"\n", "last"},
      {"MY_PRETTY_NAME=\"other key\"\n", ""},
      {"PRETTY_NAME=\"unterminated", "unterminated"},
      {"PRETTY_NAME=\"Caf\xc3\xa9 <&>\"", "Caf\xc3\xa9 <&>"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::posix::OsReleasePrettyName(c.text), c.expected);
  }
}

TEST(OsReleasePosixTest, FirstReadableFileDecides) {
  testing_support::TempDir dir;
  const std::string etc = dir.Child("etc-os-release");
  const std::string lib = dir.Child("lib-os-release");
  const std::string missing = dir.Child("missing");
  testing_support::WriteFileBytes(lib, "PRETTY_NAME=\"From lib\"\n");
  EXPECT_EQ(platform::posix::ReadOsReleasePrettyName({missing.c_str(), lib.c_str()}), "From lib");
  testing_support::WriteFileBytes(etc, "PRETTY_NAME=\"From etc\"\n");
  EXPECT_EQ(platform::posix::ReadOsReleasePrettyName({etc.c_str(), lib.c_str()}), "From etc");
  // A file that names no PRETTY_NAME still decides.
  testing_support::WriteFileBytes(etc, "NAME=x\n");
  EXPECT_EQ(platform::posix::ReadOsReleasePrettyName({etc.c_str(), lib.c_str()}), "");
  EXPECT_EQ(platform::posix::ReadOsReleasePrettyName({missing.c_str()}), "");
}

}  // namespace
