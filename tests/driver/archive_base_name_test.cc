/*
 * Checks how an archive base name is built from a GUID and the local time, and how
 * MakeArchiveBaseName picks a free name in a folder. The pure function gets fixed inputs. The
 * picker gets a GUID source and a clock source that count their calls, so a test can tell how
 * often each was read. The last test uses the host's own sources.
 */
#include "driver/archive_base_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "platform/locations.h"
#include "support/temp_dir.h"

namespace {

// Byte i holds 0x10 * i + 0x0A cut to eight bits, so byte 10 is 0xAA and byte 15 is 0xFA; the
// expected names spell bytes 10 to 15 as AABACADAEAFA.
platform::Guid SampleGuid() {
  platform::Guid guid;
  for (std::size_t i = 0; i < guid.bytes.size(); ++i) {
    guid.bytes[i] = static_cast<std::uint8_t>(0x10 * i + 0x0A);
  }
  return guid;
}

// After the GUID part come month, day and two-digit year, then hour, minute and second: 2026-12-08
// 03:15:58 gives 120826_031558, and the year 2100 gives 00.
TEST(ArchiveBaseNameTest, GuidBytesTenToFifteenThenDateAndTime) {
  const struct {
    platform::LocalTime time;
    const char* expected;
  } cases[] = {
      {{2026, 12, 8, 3, 15, 58}, "vlift_AABACADAEAFA_120826_031558"},
      {{2001, 1, 2, 23, 0, 9}, "vlift_AABACADAEAFA_010201_230009"},
      {{2100, 10, 31, 0, 59, 0}, "vlift_AABACADAEAFA_103100_005900"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(driver::ArchiveBaseName(SampleGuid(), c.time), c.expected);
  }
}

class MakeArchiveBaseNameTest : public testing::Test {
 protected:
  // A clock that moves one second further at every reading.
  driver::BaseNameSources Sources() {
    return {[this] {
              // Counts GUIDs so a test can check that one name search asks for a single GUID,
              // however often it reads the clock.
              ++guidsMade_;
              return SampleGuid();
            },
            [this] {
              platform::LocalTime time{2026, 12, 8, 3, 15, 0};
              // Reading 0 gives second 0, the next reading gives 1, and after 59 it wraps, so
              // Named(n) is the name built on reading n.
              time.second = readings_++ % 60;
              return time;
            }};
  }
  std::string Named(int second) const {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", second);
    return platform::JoinHostPath(folder_, std::string("vlift_AABACADAEAFA_120826_0315") + text);
  }

  void SetUp() override { std::filesystem::create_directory(testing_support::Utf8Path(folder_)); }

  testing_support::TempDir dir_;
  // Uses dir_, which is declared above and therefore already built.
  std::string folder_ = dir_.Child("Upload");
  int guidsMade_ = 0;
  int readings_ = 0;
};

TEST_F(MakeArchiveBaseNameTest, FreeNameIsTakenAtOnce) {
  std::string path;
  ASSERT_TRUE(driver::MakeArchiveBaseName(folder_, path, Sources()));
  EXPECT_EQ(path, Named(0));
  EXPECT_EQ(guidsMade_, 1);
}

// Names at seconds 0 and 1 already exist as files, so reading 2 is the first free one, while the
// GUID is still made only once.
TEST_F(MakeArchiveBaseNameTest, FileOfThatNameMakesItReadTheClockAgain) {
  testing_support::WriteFileBytes(testing_support::Utf8Path(Named(0)), "");
  testing_support::WriteFileBytes(testing_support::Utf8Path(Named(1)), "");
  std::string path;
  ASSERT_TRUE(driver::MakeArchiveBaseName(folder_, path, Sources()));
  EXPECT_EQ(path, Named(2));
  EXPECT_EQ(guidsMade_, 1);
}

// A directory at the first name does not stop the picker, which returns that name straight away.
TEST_F(MakeArchiveBaseNameTest, FolderOfThatNameIsTaken) {
  std::filesystem::create_directory(testing_support::Utf8Path(Named(0)));
  std::string path;
  ASSERT_TRUE(driver::MakeArchiveBaseName(folder_, path, Sources()));
  EXPECT_EQ(path, Named(0));
}

TEST_F(MakeArchiveBaseNameTest, GivesUpWhenEveryNameIsAFile) {
  for (int second = 0; second < 60; ++second) {
    testing_support::WriteFileBytes(testing_support::Utf8Path(Named(second)), "");
  }
  std::string path = "something";
  EXPECT_FALSE(driver::MakeArchiveBaseName(folder_, path, Sources()));
  EXPECT_EQ(path, "");
  // With all sixty names taken by files, every reading fails, so the clock is read exactly
  // kMostBaseNameAttempts times before the picker gives up and clears the path.
  EXPECT_EQ(readings_, driver::kMostBaseNameAttempts);
}

TEST_F(MakeArchiveBaseNameTest, HostNameHasTheShapeAndAFreshGuidEachTime) {
  std::string first;
  std::string second;
  ASSERT_TRUE(driver::MakeArchiveBaseName(folder_, first));
  ASSERT_TRUE(driver::MakeArchiveBaseName(folder_, second));
  const std::string prefix = platform::JoinHostPath(folder_, "");
  ASSERT_EQ(first.rfind(prefix, 0), 0u);
  const std::string name = first.substr(prefix.size());
  EXPECT_TRUE(std::regex_match(name, std::regex("vlift_[0-9A-F]{12}_[0-9]{6}_[0-9]{6}"))) << name;
  // The first 18 characters after the folder are "vlift_" and the 12 GUID hex digits, so two calls
  // must differ somewhere in them.
  EXPECT_NE(first.substr(0, prefix.size() + 18), second.substr(0, prefix.size() + 18));
}

}  // namespace
