// The item records, the identifier's text form and the creation time form.
#include "quarantine/store/quar_item.h"

#include <gtest/gtest.h>

#include "quarantine/store/csql_lite.h"
#include "quarantine/store/index_schema.h"
#include "sample_store/index/sample_index.h"
#include "store_test_util.h"
#include "support/temp_dir.h"

namespace {

using quarantine::ParseItemId;
using quarantine::QuarItemId;
using quarantine::QuarTime;
using quarantine::SqlRow;
using quarantine::SqlValue;

// Formatting gives lower-case text, so only the lower-case form round-trips; the upper-case form
// must still parse to the same id. The fourth group 8a7b fills data4[0] and data4[1], and the last
// group fills data4[2] to data4[7] in text order.
TEST(ItemIdTest, TextFormRoundTripsAndAcceptsUpperCase) {
  const std::string text = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";
  const QuarItemId id = ParseItemId(text);
  EXPECT_EQ(id.data1, 0x6f1c2a90u);
  EXPECT_EQ(id.data2, 0x0b3du);
  EXPECT_EQ(id.data3, 0x4e5fu);
  EXPECT_EQ(id.data4,
            (std::array<std::uint8_t, 8>{0x8a, 0x7b, 0xc9, 0xd0, 0xe1, 0xf2, 0xa3, 0xb4}));
  EXPECT_EQ(quarantine::FormatItemId(id), text);
  EXPECT_EQ(ParseItemId("6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F2A3B4"), id);
  EXPECT_EQ(quarantine::FormatItemId(QuarItemId{}), "00000000-0000-0000-0000-000000000000");
}

// Each text stops early, and parsing keeps every field it could read and leaves the rest zero.
// "6f1c2a90-0b3d-4e" gives data3 0x4e from its two digits. The last case lacks its final digit, so
// data4[6] is 0xa3 and data4[7] is 0x0b, from the lone "b".
TEST(ItemIdTest, ShortTextsAreNotReadPastTheirEnd) {
  struct Case {
    std::string text;
    QuarItemId expected;
  };
  const Case cases[] = {
      {"", QuarItemId{}},
      {"6f1c2a90", QuarItemId{0x6f1c2a90u, 0, 0, {}}},
      {"6f1c2a90-0b3d-4e", QuarItemId{0x6f1c2a90u, 0x0b3d, 0x4e, {}}},
      {"6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b",
       QuarItemId{0x6f1c2a90u, 0x0b3d, 0x4e5f, {0x8a, 0x7b, 0xc9, 0xd0, 0xe1, 0xf2, 0xa3, 0x0b}}},
  };
  for (const Case& c : cases) {
    // Copied into a buffer of its exact size, so that ASan sees any overread.
    const std::vector<char> exact(c.text.begin(), c.text.end());
    EXPECT_EQ(ParseItemId(std::string_view(exact.data(), exact.size())), c.expected) << c.text;
  }
}

TEST(ItemIdTest, EachPartIsCutToItsWidth) {
  // The second byte runs up to the next non-hexadecimal character; a longer
  // run is cut to 8 bits.
  const QuarItemId id = ParseItemId("6f1c2a90-0b3d-4e5f-8a7b7c9d0e1f2a3b4");
  EXPECT_EQ(id.data4[0], 0x8a);
  // A digit run longer than two hexadecimal digits gives 0xff rather than its low eight bits. The
  // run takes the rest of the text, so the later bytes are not checked here.
  EXPECT_EQ(id.data4[1], 0xff);  // the run 7b7c9d0e1f2a3b4 saturates
}

// Fields are read in order until the text ends or a separator is not the expected one. "2021/03/04
// ..." stops after the year, and "2021-03-04 05" stops after the hour. Single-digit fields are
// accepted, and the third and eighth fields stay zero in every case. Text that does not start with
// a number gives an all-zero time.
TEST(CreationTimeTest, ParsesTheFieldsThatTheTextSupplies) {
  struct Case {
    std::string text;
    QuarTime expected;
  };
  const Case cases[] = {
      {"2021-03-04 05:06:07", {2021, 3, 0, 4, 5, 6, 7, 0}},
      {"", {}},
      {"2021-03-04", {2021, 3, 0, 4, 0, 0, 0, 0}},
      {"2021-03-04 05", {2021, 3, 0, 4, 5, 0, 0, 0}},
      {"2021/03/04 05:06:07", {2021, 0, 0, 0, 0, 0, 0, 0}},
      {"2021-3-4 5:6:7", {2021, 3, 0, 4, 5, 6, 7, 0}},
      {"not a time", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quarantine::ParseCreationTime(c.text), c.expected) << c.text;
  }
  // Formatting pads each field to two digits, the form the first parse case reads from.
  EXPECT_EQ(quarantine::FormatCreationTime({2021, 3, 0, 4, 5, 6, 7, 0}), "2021-03-04 05:06:07");
}

// Length is counted in UTF-16 units. 259 units are kept, and 260 are rejected whether they come
// from 260 plain characters or from 258 plus one surrogate pair. An empty text, an integer value
// and an index past the six-column row all give no text.
TEST(CopyColumnTextTest, KeepsOneTo259Utf16Units) {
  const std::u16string limit(259, u'a');
  // 258 units plus one character outside the BMP (two units): 260.
  const std::u16string surrogates = std::u16string(258, u'a') + u"\U0001F600";
  const SqlRow row = {
      SqlValue(limit),          SqlValue(limit + u"a"), SqlValue(std::u16string()),
      SqlValue::FromInteger(5), SqlValue(surrogates),   SqlValue(std::u16string(u"x"))};
  EXPECT_EQ(quarantine::CopyColumnText(row, 0), std::string(259, 'a'));
  EXPECT_EQ(quarantine::CopyColumnText(row, 1), std::nullopt);
  EXPECT_EQ(quarantine::CopyColumnText(row, 2), std::nullopt);
  EXPECT_EQ(quarantine::CopyColumnText(row, 3), std::nullopt);
  EXPECT_EQ(quarantine::CopyColumnText(row, 4), std::nullopt);
  EXPECT_EQ(quarantine::CopyColumnText(row, 5), "x");
  EXPECT_EQ(quarantine::CopyColumnText(row, 6), std::nullopt);  // no column
}

// Records made from rows that SQLite returns for an index written by the
// sample store builder.
class ItemRowsTest : public testing::Test {
 protected:
  // Each test gets a fresh index of the current layout in its own temporary folder.
  void SetUp() override {
    index_ =
        sample_store::SampleIndex::Create(dir_.Child("q"), sample_store::IndexLayout::kCurrent);
    ASSERT_TRUE(index_);
  }

  // Opens a second connection on the index file, binds the guid as the one text parameter of
  // `sql`, and returns the first result row, or null when none matches. EXPECT is used instead of
  // ASSERT because gtest's fatal assertions only work in functions returning void.
  std::unique_ptr<SqlRow> FirstRow(std::string_view sql, const std::string& guid) {
    quarantine::Csql_lite db;
    EXPECT_TRUE(db.Open(index_->path()));
    quarantine::QueryInfo query(sql, SqlValue::FromText(guid));
    EXPECT_TRUE(db.Execute(query));
    if (query.rows.empty()) return nullptr;
    return std::move(query.rows.front());
  }

  testing_support::TempDir dir_;
  std::unique_ptr<sample_store::SampleIndex> index_;
};

TEST_F(ItemRowsTest, ItemFieldsComeFromTheItemRow) {
  sample_store::ItemRow item;
  item.guid = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";
  item.creationTime = "2021-03-04 05:06:07";
  // Only the low 32 bits survive: 2^32 + 3 reads back as detectType 3, and 0xFFFFFFFF reads back
  // as virusType -1.
  item.detectType = (std::int64_t{1} << 32) + 3;
  item.detectionName = std::string(259, 'd');
  item.virusType = 0xFFFFFFFF;
  // The bytes include a zero, so additionalInfo must keep its stored length rather than stop at
  // the first zero byte.
  item.additionalInfo = std::string("\0\1\2", 3);
  ASSERT_TRUE(index_->AddItem(item));
  // The second row changes only what the second record checks: a 260-unit name, no additional info
  // and an empty creation time.
  item.guid = "00000000-0000-0000-0000-000000000001";
  item.detectionName = std::string(260, 'd');
  item.additionalInfo.reset();
  item.creationTime = "";
  ASSERT_TRUE(index_->AddItem(item));

  quarantine::Csql_lite db;
  ASSERT_TRUE(db.Open(index_->path()));
  auto rows = store_testing::Rows(db, std::string(quarantine::kSelectItems));
  ASSERT_EQ(rows.size(), 2u);
  auto first = quarantine::ItemFromRow(*rows[0]);
  EXPECT_EQ(quarantine::FormatItemId(first->id), "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4");
  EXPECT_EQ(first->creationTime, (QuarTime{2021, 3, 0, 4, 5, 6, 7, 0}));
  EXPECT_EQ(first->detectType, 3);
  EXPECT_EQ(first->virusType, -1);
  EXPECT_EQ(first->detectionName, std::string(259, 'd'));
  EXPECT_EQ(first->additionalInfo, (std::vector<std::uint8_t>{0, 1, 2}));
  // ItemFromRow builds the item alone; it attaches no entries from this row.
  EXPECT_EQ(first->entryCount(), 0u);

  auto second = quarantine::ItemFromRow(*rows[1]);
  // A name over the 259-unit limit is dropped entirely, not cut.
  EXPECT_EQ(second->detectionName, std::nullopt);
  EXPECT_TRUE(second->additionalInfo.empty());
  EXPECT_EQ(second->creationTime, QuarTime{});
  // The records are handed back through FreeQuarItem, which takes ownership of each.
  quarantine::FreeQuarItem(std::move(first));
  quarantine::FreeQuarItem(std::move(second));
}

TEST_F(ItemRowsTest, FileEntryReadsEveryDetail) {
  sample_store::FileRow file;
  file.guid = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";
  file.originalPath = "C:\\dir\\" + std::string(300, 'f') + ".exe";
  file.size = 5'000'000'000;
  file.createTime = 1;
  file.modifyTime = 2;
  file.accessTime = -1;
  file.actorProcessName = "C:\\Windows\\explorer.exe";
  file.isCreated = 1;
  file.fileAttribute = 0x21;
  ASSERT_TRUE(index_->AddFile(file));
  // The update stores a text in isCreated and a REAL in size, so the reader must check each
  // value's storage type rather than convert it.
  ASSERT_TRUE(index_->Execute("UPDATE BackupFiles SET isCreated = 'yes', size = 1.5;"));

  auto row = FirstRow(quarantine::kSelectFiles, file.guid);
  ASSERT_TRUE(row);
  auto entry = quarantine::FileEntryFromRow(*row);
  EXPECT_EQ(entry->kind, quarantine::kEntryFile);
  EXPECT_EQ(entry->rootKey, 0u);
  // Unlike the item's detection name, the original path has no 259-unit limit.
  EXPECT_EQ(entry->name, file.originalPath);  // any length
  ASSERT_TRUE(entry->fileInfo);
  EXPECT_EQ(entry->fileInfo->fileSize, 0u);   // a REAL is not an integer
  EXPECT_EQ(entry->fileInfo->isCreated, 0u);  // nor is a text
  EXPECT_EQ(entry->fileInfo->createTime, 1u);
  EXPECT_EQ(entry->fileInfo->modifyTime, 2u);
  // -1 stored as an integer reads back as the largest unsigned 64-bit value.
  EXPECT_EQ(entry->fileInfo->accessTime, UINT64_MAX);
  EXPECT_EQ(entry->fileInfo->actorProcessName, "C:\\Windows\\explorer.exe");
  EXPECT_EQ(entry->fileInfo->fileAttribute, 0x21u);
}

TEST_F(ItemRowsTest, VersionKeepsTheLow32BitsOfTheCreationDate) {
  sample_store::VersionRow version;
  version.guid = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";
  version.itemid = 7;
  version.major = 3;
  version.minor = 4;
  // 2^32 + 5 keeps its low 32 bits, so the record reads 5.
  version.creationdate = (std::int64_t{1} << 32) + 5;
  // 400 characters: the additional text has no 259-unit limit either.
  version.additional = std::string(400, 'v');
  ASSERT_TRUE(index_->AddVersion(version));

  auto row = FirstRow(quarantine::kSelectVersions, version.guid);
  ASSERT_TRUE(row);
  auto info = quarantine::VersionFromRow(*row);
  EXPECT_EQ(info->itemId, 7u);
  EXPECT_EQ(info->major, 3u);
  EXPECT_EQ(info->minor, 4u);
  EXPECT_EQ(info->creationDate, 5u);
  EXPECT_EQ(info->additional, std::string(400, 'v'));

  // An integer in the text column reads back as an empty text, not as its digits.
  ASSERT_TRUE(index_->Execute("UPDATE BackupVersions SET additional = 12;"));
  EXPECT_EQ(
      quarantine::VersionFromRow(*FirstRow(quarantine::kSelectVersions, version.guid))->additional,
      "");
}

}  // namespace
