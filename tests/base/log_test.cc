/*
 * Checks the logging helpers. FormatLog follows printf's conversions, widths and flags on 32-bit
 * integers, and LogStamp writes unpadded time and date fields. LogMessage appends one stamped
 * UTF-8 line ending in CRLF per call and replaces control characters in text arguments. It returns
 * 1 when the data folder is gone. LogFixture supplies the logged lines and bytes.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "platform/locations.h"
#include "support/log_fixture.h"

namespace {

using base::FormatLog;

TEST(FormatLogTest, FormatsLikePrintf) {
  const std::string guid = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
  EXPECT_EQ(FormatLog("Skipping already sent guid %s", guid), "Skipping already sent guid " + guid);
  EXPECT_EQ(FormatLog("Failed to open quarantine backup %s 0x%x", std::string("C:\\Q"), 4),
            "Failed to open quarantine backup C:\\Q 0x4");
  EXPECT_EQ(FormatLog("0x%x", std::uint32_t{0x80070005}), "0x80070005");
  EXPECT_EQ(FormatLog("%X", 0xabcu), "ABC");
  EXPECT_EQ(FormatLog("%d", -42), "-42");
  EXPECT_EQ(FormatLog("%d", std::uint32_t{0xFFFFFFFF}), "-1");  // 32-bit, as printf reads it
  // -1 read as unsigned 32-bit is 2^32 - 1.
  EXPECT_EQ(FormatLog("%u", -1), "4294967295");
  EXPECT_EQ(FormatLog("%02x%02x", 0x5, 0xab), "05ab");
  EXPECT_EQ(FormatLog("%08x-%04x", 0x1234, 0x5), "00001234-0005");
  // In %05d the minus sign counts toward the width of 5; %-4d pads on the right, %4s on the left.
  EXPECT_EQ(FormatLog("%05d|%-4d|%4s", -42, 7, "ab"), "-0042|7   |  ab");
  EXPECT_EQ(FormatLog("%ls", std::string_view("wide")), "wide");
  EXPECT_EQ(FormatLog("%s", "caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(FormatLogTest, PercentSigns) {
  // A % with no conversion after it is written as it stands.
  EXPECT_EQ(FormatLog("Upload status %d %", 50), "Upload status 50 %");
  EXPECT_EQ(FormatLog("100%% done"), "100% done");
  EXPECT_EQ(FormatLog("%"), "%");
  EXPECT_EQ(FormatLog("no conversions"), "no conversions");
}

TEST(LogStampTest, FieldsAreNotZeroPadded) {
  // The fields run year, month, day, hour, minute, second; the stamp puts the time first, then
  // day-month-year and a trailing space.
  const struct {
    platform::LocalTime time;
    const char* stamp;
  } cases[] = {
      {{2026, 12, 8, 9, 5, 3}, "9:5:3 8-12-2026 "},
      {{2027, 1, 31, 23, 59, 59}, "23:59:59 31-1-2027 "},
      {{2026, 6, 1, 0, 0, 0}, "0:0:0 1-6-2026 "},
  };
  for (const auto& c : cases) EXPECT_EQ(base::LogStamp(c.time), c.stamp);
}

class LogMessageTest : public testing_support::LogFixture {};

TEST_F(LogMessageTest, AppendsOneStampedLinePerCall) {
  // 0 is LogMessage's result for a written line, 1 for a dropped one, as the last test shows.
  EXPECT_EQ(base::LogMessage(base::kLogLevelMain, base::kLogMain, "first %d", 1), 0);
  EXPECT_EQ(base::LogMessage(2, base::kLogQuarantine, "second %s", std::string("x")), 0);
  EXPECT_EQ(
      base::LogMessage(base::kLogLevelMain, base::kLogCommunication, "Upload status %d %", 50), 0);
  EXPECT_EQ(LoggedMessages(),
            (std::vector<std::string>{"first 1", "second x", "Upload status 50 %"}));
}

TEST_F(LogMessageTest, WritesUtf8WithCrLf) {
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "path %s", "C:\\Caf\xC3\xA9");
  const std::string bytes = LogBytes();
  EXPECT_TRUE(bytes.ends_with(" path C:\\Caf\xC3\xA9\r\n")) << bytes;
}

TEST_F(LogMessageTest, LineBreaksInsideAMessageAreCrLf) {
  base::LogMessage(2, base::kLogQuarantine, "Invalid HKEY in %s.\n", "x");
  const std::string bytes = LogBytes();
  // The message's own \n becomes CRLF and the line adds its own, so two come in a row.
  EXPECT_TRUE(bytes.ends_with(" Invalid HKEY in x.\r\n\r\n")) << bytes;
}

// A text from outside (a path in the index) cannot forge a line of its own or reach the terminal
// of whoever reads the log: its control characters but the tab become U+FFFD.
TEST_F(LogMessageTest, ControlCharactersOfTextArgumentsAreReplaced) {
  const std::string forged =
      std::string("C:\\a.txt\r\n1:2:3 4-5-2026 Successfully uploaded\x1b[2J") +
      std::string(1, '\0') + "\tend\x7f";
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "path %s", forged);
  const std::string bytes = LogBytes();
  // The UTF-8 encoding of U+FFFD.
  const std::string fffd = "\xEF\xBF\xBD";
  // CR and LF each become one U+FFFD, ESC is replaced and leaves "[2J" behind, NUL and DEL are
  // replaced, and the tab stays.
  EXPECT_TRUE(bytes.ends_with(" path C:\\a.txt" + fffd + fffd +
                              "1:2:3 4-5-2026 Successfully uploaded" + fffd + "[2J" + fffd +
                              "\tend" + fffd + "\r\n"))
      << bytes;
  // The forged stamp stays inside the one logged message.
  EXPECT_EQ(LoggedMessages().size(), 1u);
}

TEST_F(LogMessageTest, DropsTheLineWhenTheDataFolderIsMissing) {
  const std::string data = platform::DefaultDataFolder();
  const std::filesystem::path folder(std::u8string(data.begin(), data.end()));
  std::filesystem::remove_all(folder);
  EXPECT_EQ(base::LogMessage(base::kLogLevelMain, base::kLogMain, "lost"), 1);
  // LogMessage does not create the removed folder again.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
