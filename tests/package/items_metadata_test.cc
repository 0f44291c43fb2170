// The metadata passes on sample stores: the exact text of both forms, valid JSON for any names,
// the sent-GUID cache's part, and the failures.
#include "package/items_metadata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "package/items_metadata_fixture.h"
#include "package/sent_guid_cache.h"
#include "platform/locations.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using testing_support::ReadFileBytes;
using testing_support::Utf8Path;

// Item n's GUID, as the expected texts below show it.
constexpr char kGuid0[] = "{6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F20000}";
constexpr char kGuid1[] = "{6F1C2A91-0B3D-4E5F-8A7B-C9D0E1F20001}";
constexpr char kGuid2[] = "{6F1C2A92-0B3D-4E5F-8A7B-C9D0E1F20002}";

// The FileList entry of sample file f of sample item n ("sample file n.f\n"), digests by python3's
// hashlib.
std::string Entry(int n, int f) {
  // Indexed by item, then file, then 0 for MD5 and 1 for SHA256; only items 0 to 2, each with two
  // files, have rows, so Entry takes no other n or f.
  static const char* const kDigests[3][2][2] = {
      {{"a19bf9e7a3e3109c9c16a1088faa325f",
        "e866c2bc41c573421a1ecf796a3e9e68b3df1390e81246ae09c3665f813110b4"},
       {"79adf7f631699783ca8fe1daa3097ddb",
        "5d41c427b25a09f108db7b5c0234a908d9367ed431cb2b123ffdf7e5e28156ae"}},
      {{"6284f305093e6332cf3e9f408010733f",
        "76f96ad483913d4f5ee2c1e5b82ace18348cc38117c91f2e6ff78fd5b68daf18"},
       {"9b62ae46150eef38f50f307d307a54ef",
        "8b8afb7734468292f8495a266663ba5cfceda0194fd067d5217a961ab6079557"}},
      {{"2fd99b2d6407c48aed59f227f9330338",
        "2396200a3b9257e3020d9bd4d3181c57d401d2264bdf2e575d06cd58155b4b35"},
       {"582dbf10def9cbcb2062ab7fed827114",
        "9a9de00bf62410166fd1b7a9ac8a7107f6614addd52c4576aae48755d1fa919e"}},
  };
  // Each time is this prefix followed by one digit: for n = 1, CreateTime is 132000000000000001,
  // ModifyTime ends in 2 and AccessTime ends in 3.
  const std::string time = "13200000000000000";
  return "\r\n\t\t\t{ \"FileName\" : \"sample_" + std::to_string(n) + "_" + std::to_string(f) +
         ".exe\" ,\"CreateTime\" : " + time + std::to_string(n) + ", \"ModifyTime\" : " + time +
         std::to_string(n + 1) + ", \"AccessTime\" : " + time + std::to_string(n + 2) +
         ", \"MD5\" : \"" + kDigests[n][f][0] + "\", \"SHA256\" : \"" + kDigests[n][f][1] +
         "\", \"ActorProcessName\" : \"C:/Windows/explorer.exe\" }";
}

// Sample item n's block, up to the line that closes it.
std::string Block(int n, const std::string& guid) {
  // Stops before the item's closing tab and brace, so the caller adds a comma when another block
  // follows and none for the last; DetectionType cycles as 1 + n % 3, giving 1, 2 and 3 for items
  // 0, 1 and 2, and the two entries are joined by one comma with none after the second.
  return "\t\"" + guid + "\" : {\r\n\t\t\"CreationTime\" : \"2021-3-" + std::to_string(n + 1) +
         "T5:6:" + std::to_string(n) + "\",\r\n\t\t\"VirusType\" : 2,\r\n" +
         "\t\t\"DetectionType\" : " + std::to_string(1 + n % 3) +
         ",\r\n\t\t\"DetectionName\" : \"Sample.Detection." + std::to_string(n) +
         "\",\r\n\t\t\"FileList\" :  [ " + Entry(n, 0) + "," + Entry(n, 1) + "\r\n\t\t]\r\n";
}

// The AgentGUID line with its trailing comma, correct only when at least one item block follows
// it.
const std::string kAgentLine =
    std::string("\t\"AgentGUID\" : \"") + package_testing::kAgentGuid + "\",\r\n";

class ItemsMetadataTest : public package_testing::ItemsMetadataFixture {};

TEST_F(ItemsMetadataTest, WritesEveryItemByteForByte) {
  OpenStore(Items(2));  // an archived item and a legacy one
  EXPECT_TRUE(Run());
  EXPECT_FALSE(nothingToSubmit_);
  // Two items of two files each give four restored files, overwriting the fixture's 99.
  EXPECT_EQ(restoredFileCount_, 4u);
  // Lines end in CRLF, nesting is shown with tabs, FileList has two spaces before its bracket and
  // each entry starts on its own line; only the last block closes without a comma.
  EXPECT_EQ(Metadata(),
            "{\r\n"
            "\t\"AgentGUID\" : \"{5E7A0C11-2B3D-4F5E-9A8B-7C6D5E4F3A21}\",\r\n"
            "\t\"{6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F20000}\" : {\r\n"
            "\t\t\"CreationTime\" : \"2021-3-1T5:6:0\",\r\n"
            "\t\t\"VirusType\" : 2,\r\n"
            "\t\t\"DetectionType\" : 1,\r\n"
            "\t\t\"DetectionName\" : \"Sample.Detection.0\",\r\n"
            "\t\t\"FileList\" :  [ \r\n"
            "\t\t\t{ \"FileName\" : \"sample_0_0.exe\" ,\"CreateTime\" : 132000000000000000, "
            "\"ModifyTime\" : 132000000000000001, \"AccessTime\" : 132000000000000002, "
            "\"MD5\" : \"a19bf9e7a3e3109c9c16a1088faa325f\", "
            "\"SHA256\" : \"e866c2bc41c573421a1ecf796a3e9e68b3df1390e81246ae09c3665f813110b4\", "
            "\"ActorProcessName\" : \"C:/Windows/explorer.exe\" },\r\n"
            "\t\t\t{ \"FileName\" : \"sample_0_1.exe\" ,\"CreateTime\" : 132000000000000000, "
            "\"ModifyTime\" : 132000000000000001, \"AccessTime\" : 132000000000000002, "
            "\"MD5\" : \"79adf7f631699783ca8fe1daa3097ddb\", "
            "\"SHA256\" : \"5d41c427b25a09f108db7b5c0234a908d9367ed431cb2b123ffdf7e5e28156ae\", "
            "\"ActorProcessName\" : \"C:/Windows/explorer.exe\" }\r\n"
            "\t\t]\r\n"
            "\t},\r\n"
            "\t\"{6F1C2A91-0B3D-4E5F-8A7B-C9D0E1F20001}\" : {\r\n"
            "\t\t\"CreationTime\" : \"2021-3-2T5:6:1\",\r\n"
            "\t\t\"VirusType\" : 2,\r\n"
            "\t\t\"DetectionType\" : 2,\r\n"
            "\t\t\"DetectionName\" : \"Sample.Detection.1\",\r\n"
            "\t\t\"FileList\" :  [ \r\n"
            "\t\t\t{ \"FileName\" : \"sample_1_0.exe\" ,\"CreateTime\" : 132000000000000001, "
            "\"ModifyTime\" : 132000000000000002, \"AccessTime\" : 132000000000000003, "
            "\"MD5\" : \"6284f305093e6332cf3e9f408010733f\", "
            "\"SHA256\" : \"76f96ad483913d4f5ee2c1e5b82ace18348cc38117c91f2e6ff78fd5b68daf18\", "
            "\"ActorProcessName\" : \"C:/Windows/explorer.exe\" },\r\n"
            "\t\t\t{ \"FileName\" : \"sample_1_1.exe\" ,\"CreateTime\" : 132000000000000001, "
            "\"ModifyTime\" : 132000000000000002, \"AccessTime\" : 132000000000000003, "
            "\"MD5\" : \"9b62ae46150eef38f50f307d307a54ef\", "
            "\"SHA256\" : \"8b8afb7734468292f8495a266663ba5cfceda0194fd067d5217a961ab6079557\", "
            "\"ActorProcessName\" : \"C:/Windows/explorer.exe\" }\r\n"
            "\t\t]\r\n"
            "\t}\r\n"
            "}\r\n");
  for (const char* name : {"sample_0_0.exe", "sample_0_1.exe", "sample_1_0.exe", "sample_1_1.exe"})
    EXPECT_TRUE(Restored(staging_, name)) << name;
  // Both written items are recorded in the handle's set.
  EXPECT_EQ(handle_.sentGuids, (std::set<std::string>{kGuid0, kGuid1}));
  EXPECT_FALSE(CacheExists());  // saved by the upload, not here
}

TEST_F(ItemsMetadataTest, WritesOneItemsOwnFileByteForByte) {
  OpenStore(Items(2));
  const std::string root = platform::JoinHostPath(data_, "ExtractedItems");
  ASSERT_EQ(platform::MakeDirectory(root), platform::kErrorSuccess);
  std::string itemFolder;
  // Index 1 selects the second listed item; its folder is named by its GUID without braces, made
  // under root and returned in itemFolder.
  EXPECT_TRUE(package::WriteItemMetadata(handle_, root, 1, itemFolder));
  EXPECT_EQ(itemFolder, platform::JoinHostPath(root, "6F1C2A91-0B3D-4E5F-8A7B-C9D0E1F20001"));
  // The one-item form has no AgentGUID line and holds only the chosen item's block, closed without
  // a comma.
  EXPECT_EQ(
      ReadFileBytes(Utf8Path(platform::JoinHostPath(itemFolder, "quarantined_metadata.json"))),
      "{\r\n"
      "\t\"{6F1C2A91-0B3D-4E5F-8A7B-C9D0E1F20001}\" : {\r\n"
      "\t\t\"CreationTime\" : \"2021-3-2T5:6:1\",\r\n"
      "\t\t\"VirusType\" : 2,\r\n"
      "\t\t\"DetectionType\" : 2,\r\n"
      "\t\t\"DetectionName\" : \"Sample.Detection.1\",\r\n"
      "\t\t\"FileList\" :  [ " +
          Entry(1, 0) + "," + Entry(1, 1) +
          "\r\n"
          "\t\t]\r\n"
          "\t}\r\n"
          "}\r\n");
  EXPECT_TRUE(Restored(itemFolder, "sample_1_0.exe"));
  EXPECT_TRUE(Restored(itemFolder, "sample_1_1.exe"));
  // Only the chosen item's files are restored into its folder.
  EXPECT_FALSE(Restored(itemFolder, "sample_0_0.exe"));
  EXPECT_TRUE(handle_.sentGuids.empty());  // neither read nor changed
}

TEST_F(ItemsMetadataTest, ADetectionNameAbsentInTheStoreIsAnEmptyText) {
  std::vector<sample_store::SampleItem> items = Items(1);
  items[0].item.detectionName = "";
  OpenStore(items);
  EXPECT_TRUE(Run());
  // An empty name is still written as a quoted empty text, which keeps the line's shape and the
  // comma after it.
  EXPECT_NE(Metadata().find("\t\t\"DetectionName\" : \"\",\r\n"), std::string::npos);
}

// Names holding quotes, backslashes, control characters, markup and non-ASCII text, and a byte
// that is not UTF-8: both forms are valid JSON and give the names back.
TEST_F(ItemsMetadataTest, AnyNamesMakeValidJsonThatGivesThemBack) {
  // Mixes a quote, a backslash, a slash, markup, control characters including tab and newline, and
  // multi-byte UTF-8 text; the writer must escape each one so that the parse below returns the
  // text unchanged.
  const std::string detection =
      "Tro\"jan\\Win32/<b>&amp; \x01\x1f\t\n\r caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC "
      "\xF0\x9F\x90\x9B";
  const std::string fileName = "\xD0\x94\xD0\xBE\xD0\xBA \xC3\xBC\xC3\xA9.txt";
  // Backslashes in the actor name come back as forward slashes, as the expectation below shows,
  // while its quotes and control bytes survive.
  const std::string actor = "C:\\Program Files\\\"Q\"\\a\x01\x7f b\\\xC3\xA9t\xC3\xA9.exe";
  std::vector<sample_store::SampleItem> items = Items(2);
  items[0].item.detectionName = detection;
  items[0].files[0].row.originalPath = "C:\\Users\\J\xC3\xBCrgen\\" + fileName;
  items[0].files[0].restoredAs = fileName;
  items[0].files[0].row.actorProcessName = actor;
  // A lone 0xFF byte is not valid UTF-8; the parse below expects it replaced by the three-byte
  // replacement character rather than dropped or passed through.
  items[1].item.detectionName = "bad \xFF byte";
  // A UNC path checks that a leading pair of backslashes turns into two forward slashes as well.
  items[1].files[1].row.actorProcessName = "\\\\server\\share\\x.exe";
  OpenStore(items);
  ASSERT_TRUE(Run());

  const json upload = json::parse(Metadata());
  // Three keys: AgentGUID plus one for each item.
  ASSERT_EQ(upload.size(), 3u);
  EXPECT_EQ(upload["AgentGUID"], package_testing::kAgentGuid);
  const json& first = upload[kGuid0];
  EXPECT_EQ(first["DetectionName"], detection);
  EXPECT_EQ(first["CreationTime"], "2021-3-1T5:6:0");
  EXPECT_EQ(first["VirusType"], 2);
  EXPECT_EQ(first["DetectionType"], 1);
  ASSERT_EQ(first["FileList"].size(), 2u);
  EXPECT_EQ(first["FileList"][0]["FileName"], fileName);
  EXPECT_EQ(first["FileList"][0]["ActorProcessName"],
            "C:/Program Files/\"Q\"/a\x01\x7f b/\xC3\xA9t\xC3\xA9.exe");
  // Times stay JSON numbers, not texts.
  EXPECT_EQ(first["FileList"][0]["CreateTime"], 132000000000000000);
  EXPECT_EQ(first["FileList"][1]["FileName"], "sample_0_1.exe");
  const json& second = upload[kGuid1];
  EXPECT_EQ(second["DetectionName"], "bad \xEF\xBF\xBD byte");  // U+FFFD
  EXPECT_EQ(second["FileList"][1]["ActorProcessName"], "//server/share/x.exe");
  // The file is restored under its restoredAs name, non-ASCII bytes included.
  EXPECT_TRUE(Restored(staging_, fileName));
  // A second, independent parser where the host has one (strict: no control characters in
  // strings, UTF-8 only).
  if (testing_support::HostToolAvailable("python3")) {
    // Decoding the bytes as UTF-8 before json.loads rejects any byte left invalid, so a failure
    // here means the escaping or the replacement missed a case.
    EXPECT_TRUE(testing_support::RunHostCommand(
        "python3 -c \"import json, sys; json.loads(open(sys.argv[1], 'rb').read().decode())\" " +
        testing_support::ShellQuote(MetadataPath())));
  }

  const std::string root = platform::JoinHostPath(data_, "ExtractedItems");
  ASSERT_EQ(platform::MakeDirectory(root), platform::kErrorSuccess);
  std::string itemFolder;
  // The one-item pass on item 0 must escape the same names in the same way.
  ASSERT_TRUE(package::WriteItemMetadata(handle_, root, 0, itemFolder));
  const json single = json::parse(
      ReadFileBytes(Utf8Path(platform::JoinHostPath(itemFolder, "quarantined_metadata.json"))));
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[kGuid0]["DetectionName"], detection);
  EXPECT_EQ(single[kGuid0]["FileList"][0]["FileName"], fileName);
}

TEST_F(ItemsMetadataTest, AnUnreadableAgentIdentityIsAnEmptyText) {
  // Every registry open now fails with file-not-found, whose code the logged message shows as 0x2.
  registry_.FailOpens(platform::kErrorFileNotFound);
  OpenStore(Items(1));
  // A missing identity does not fail the pass.
  EXPECT_TRUE(Run());
  // The 26 characters cover the opening brace line (3), the AgentGUID line with an empty value
  // (20) and the next line's tab, quote and brace (3), so the check also shows that an item block
  // follows.
  EXPECT_EQ(Metadata().substr(0, 26), "{\r\n\t\"AgentGUID\" : \"\",\r\n\t\"{");
  EXPECT_EQ(Logged("Unable to open KA registry key, 0x2"), 1u);
}

TEST_F(ItemsMetadataTest, ItemsInTheCacheAreSkippedAndTheRestWritten) {
  OpenStore(Items(3));
  // A lower-case text names no item; the empty line and the unknown line stay in the set.
  std::string lower = kGuid1;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The cache holds kGuid0, the lower-case kGuid1, an empty line, a line ended by a bare newline
  // and kGuid2 with no line end: lines may end in either form, and the last needs no ending.
  WriteCache(std::string(kGuid0) + "\r\n" + lower + "\r\n\r\nnot a guid\n" + kGuid2);
  EXPECT_TRUE(Run());
  EXPECT_FALSE(nothingToSubmit_);
  // Only item 1's two files are restored.
  EXPECT_EQ(restoredFileCount_, 2u);
  // Item 2, the last, is skipped too: item 1's block is the last one and closes without a comma.
  EXPECT_EQ(Metadata(), "{\r\n" + kAgentLine + Block(1, kGuid1) + "\t}\r\n}\r\n");
  // Each skipped item is logged once, and the lower-case line does not make item 1 skip, so
  // matching is case-sensitive.
  EXPECT_EQ(Logged(std::string("Skipping already sent guid ") + kGuid0), 1u);
  EXPECT_EQ(Logged(std::string("Skipping already sent guid ") + kGuid2), 1u);
  EXPECT_EQ(Logged(std::string("Skipping already sent guid ") + kGuid1), 0u);
  EXPECT_FALSE(Restored(staging_, "sample_0_0.exe"));
  EXPECT_TRUE(Restored(staging_, "sample_1_0.exe"));
  EXPECT_FALSE(Restored(staging_, "sample_2_0.exe"));
  // The set keeps every cache line as read, the empty and unknown ones included, plus kGuid1 for
  // the item written now.
  EXPECT_EQ(handle_.sentGuids,
            (std::set<std::string>{"", kGuid0, kGuid1, kGuid2, lower, "not a guid"}));
  EXPECT_NO_THROW(json::parse(Metadata()));
}

TEST_F(ItemsMetadataTest, WithIgnoreSentCacheCachedItemsAreWrittenAgain) {
  OpenStore(Items(2));
  WriteCache(std::string(kGuid0) + "\r\n" + kGuid1 + "\r\n");
  // With this flag set, cached GUIDs neither skip items nor produce a skip message.
  handle_.ignoreSentCache = true;
  EXPECT_TRUE(Run());
  EXPECT_FALSE(nothingToSubmit_);
  EXPECT_EQ(restoredFileCount_, 4u);
  EXPECT_EQ(Metadata(), "{\r\n" + kAgentLine + Block(0, kGuid0) + "\t},\r\n" + Block(1, kGuid1) +
                            "\t}\r\n}\r\n");
  EXPECT_EQ(Logged(std::string("Skipping already sent guid ") + kGuid0), 0u);
}

TEST_F(ItemsMetadataTest, EveryItemSentBeforeLeavesNothingToSubmit) {
  OpenStore(Items(2));
  WriteCache(std::string(kGuid1) + "\r\n" + kGuid0 + "\r\n");
  // With no item left to write, Run reports false and sets nothingToSubmit_; the metadata file is
  // still written.
  EXPECT_FALSE(Run());
  EXPECT_TRUE(nothingToSubmit_);
  EXPECT_EQ(restoredFileCount_, 0u);
  // No block follows the AgentGUID line, so it has no comma: the file stays valid JSON.
  EXPECT_EQ(Metadata(),
            std::string("{\r\n\t\"AgentGUID\" : \"") + package_testing::kAgentGuid + "\"\r\n}\r\n");
  EXPECT_NO_THROW(json::parse(Metadata()));
}

TEST_F(ItemsMetadataTest, TheCacheIsSavedAfterTheMetadataWhenAsked) {
  OpenStore(Items(2));
  WriteCache(std::string("\r\n") + kGuid0 + "\r\n");
  // Asks the pass itself to save the cache once the metadata is written.
  handle_.writeCacheAfterMetadata = true;
  EXPECT_TRUE(Run());
  // The saved cache keeps the lines it read, the leading empty one included, in their order, and
  // appends the newly sent kGuid1 after them.
  EXPECT_EQ(Cache(), std::string("\r\n") + kGuid0 + "\r\n" + kGuid1 + "\r\n");
  // The staging folder is gone before the next run, whose staging folder is another.
  std::filesystem::remove_all(Utf8Path(staging_));
  staging_ = platform::JoinHostPath(upload_, "vlift_3F2A9C01B7E4_120826_031600");
  ASSERT_EQ(platform::MakeDirectory(staging_), platform::kErrorSuccess);
  package::BackupHandle next;
  next.quarantineFolder = storeFolder_;
  ASSERT_TRUE(package::OpenBackupHandle(next));
  bool nothing = false;
  std::uint32_t count = 0;
  EXPECT_FALSE(package::WriteItemsMetadata(next, staging_, nothing, count, registry_));
  EXPECT_TRUE(nothing);
}

TEST_F(ItemsMetadataTest, AnItemWhoseRestoreFailsKeepsItsBlockAndIsNotRecorded) {
  std::vector<sample_store::SampleItem> items = Items(2);
  OpenStore(items);
  // Item 0's archived backup is gone.
  std::filesystem::remove(Utf8Path(items[0].files[0].row.backupFilename));
  handle_.writeCacheAfterMetadata = true;
  EXPECT_TRUE(Run());
  EXPECT_FALSE(nothingToSubmit_);
  EXPECT_EQ(restoredFileCount_, 2u);
  const std::string text = Metadata();
  // The empty list is still closed and followed by the comma before item 1's block.
  const std::string emptyList = "\t\t\"FileList\" :  [ \r\n\t\t]\r\n\t},\r\n";
  EXPECT_NE(text.find(emptyList), std::string::npos) << text;
  EXPECT_EQ(handle_.sentGuids, std::set<std::string>{kGuid1});
  // No cache existed before, so the saved file holds only item 1, the one item whose files all
  // restored.
  EXPECT_EQ(Cache(), std::string(kGuid1) + "\r\n");
  EXPECT_NO_THROW(json::parse(text));
}

// A file that failed now may restore later: its item is offered again even when a later file of
// it, the last one, restored.
TEST_F(ItemsMetadataTest, AnItemWithAnyFailedFileIsNotRecorded) {
  std::vector<sample_store::SampleItem> items = Items(2);
  // Only the first file is missing from the archive; the second still restores, yet the item stays
  // unrecorded and the log gives the number of failed files.
  items[0].files[0].memberName = "not/the/member.exe";  // the zip lacks the first file
  OpenStore(items);
  handle_.writeCacheAfterMetadata = true;
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Restored(staging_, "sample_0_1.exe"));
  EXPECT_EQ(handle_.sentGuids, std::set<std::string>{kGuid1});
  EXPECT_EQ(restoredFileCount_, 2u);
  EXPECT_EQ(Logged(std::string("Item ") + kGuid0 +
                   " is incomplete: 1 of its files could not be restored now"),
            1u);
}

// Files that no run could restore (a name Windows forbids, a file the detection added) do not
// hold their item back, whichever row they are: it is recorded once, not sent again and again.
TEST_F(ItemsMetadataTest, AnItemWhoseOtherFilesCanNeverBeRestoredIsRecorded) {
  std::vector<sample_store::SampleItem> items = Items(2);
  // Item 0's second file gets a colon-suffixed name and item 1's second file is marked as added;
  // only each item's first file counts toward the two restored, yet both items are recorded.
  items[0].files[1].row.originalPath = "C:\\dir\\host.txt:evil";
  items[1].files[1].wasAdded = true;
  OpenStore(items);
  handle_.writeCacheAfterMetadata = true;
  EXPECT_TRUE(Run());
  EXPECT_EQ(handle_.sentGuids, (std::set<std::string>{kGuid0, kGuid1}));
  EXPECT_EQ(restoredFileCount_, 2u);
  EXPECT_TRUE(Restored(staging_, "sample_0_0.exe"));
  EXPECT_TRUE(Restored(staging_, "sample_1_0.exe"));
  EXPECT_FALSE(Restored(staging_, "sample_1_1.exe"));
}

// Every file lands in the one staging folder under its bare name: an item whose file has the
// name (in any letter case) of an earlier item's file waits for the next run, where it goes.
TEST_F(ItemsMetadataTest, AnItemWithAnEarlierItemsFileNameWaitsForTheNextRun) {
  std::vector<sample_store::SampleItem> items = Items(3);
  // Differs from item 0's first file name only in letter case, so the staging folder treats the
  // two as one name.
  items[1].files[0].row.originalPath = "C:\\elsewhere\\SAMPLE_0_0.exe";
  items[1].files[0].content = "item 1 under item 0's name";
  OpenStore(items);
  handle_.writeCacheAfterMetadata = true;
  EXPECT_TRUE(Run());
  // Item 1 is skipped whole, its second file included, while item 2 after it is still written.
  EXPECT_EQ(handle_.sentGuids, (std::set<std::string>{kGuid0, kGuid2}));
  // Item 0's file keeps its own content; item 1's file was not written over it.
  EXPECT_EQ(ReadFileBytes(Utf8Path(platform::JoinHostPath(staging_, "sample_0_0.exe"))),
            items[0].files[0].content);
  EXPECT_FALSE(Restored(staging_, "sample_1_1.exe"));
  EXPECT_EQ(Logged(std::string("Item ") + kGuid1 +
                   " waits for the next run: another item's file has its name sample_0_0.exe"),
            1u);
  EXPECT_EQ(Metadata().find(kGuid1), std::string::npos);
  EXPECT_NO_THROW(json::parse(Metadata()));

  std::filesystem::remove_all(Utf8Path(staging_));
  ASSERT_EQ(platform::MakeDirectory(staging_), platform::kErrorSuccess);
  // Clears the set so the second run starts with no records in memory.
  handle_.sentGuids.clear();
  EXPECT_TRUE(Run());
  EXPECT_EQ(handle_.sentGuids, (std::set<std::string>{kGuid0, kGuid1, kGuid2}));
  // In the fresh staging folder, item 1's file lands under its own upper-case name.
  EXPECT_EQ(ReadFileBytes(Utf8Path(platform::JoinHostPath(staging_, "SAMPLE_0_0.exe"))),
            "item 1 under item 0's name");
  EXPECT_TRUE(Restored(staging_, "sample_1_1.exe"));
}

// The package's own files keep their names in either pass.
TEST_F(ItemsMetadataTest, ASampleNamedLikeThePackagesFilesIsRefused) {
  std::vector<sample_store::SampleItem> items = Items(2);
  // Both names are taken by the package's own files; the samples are refused, yet both items are
  // still recorded as sent.
  items[0].files[0].row.originalPath = "C:\\x\\Pickwell.xml";
  items[1].files[0].row.originalPath = "C:\\x\\quarantined_metadata.json";
  OpenStore(items);
  EXPECT_TRUE(Run());
  EXPECT_FALSE(Restored(staging_, "Pickwell.xml"));
  EXPECT_EQ(handle_.sentGuids, (std::set<std::string>{kGuid0, kGuid1}));
  const std::string text = Metadata();
  EXPECT_NO_THROW(json::parse(text));
  // No entry names the refused sample, and the metadata file was not replaced by it, since it
  // still parses.
  EXPECT_EQ(text.find("\"FileName\" : \"quarantined_metadata.json\""), std::string::npos);

  std::string itemFolder;
  // The one-item pass refuses the same name, so the item folder's metadata file still parses.
  EXPECT_TRUE(package::WriteItemMetadata(handle_, upload_, 1, itemFolder));
  EXPECT_NO_THROW(json::parse(
      ReadFileBytes(Utf8Path(platform::JoinHostPath(itemFolder, package::kMetadataFileName)))));
}

TEST_F(ItemsMetadataTest, AnEmptyStoreWritesNothing) {
  // An opened store with no items.
  OpenStore({});
  WriteCache(std::string(kGuid0) + "\r\n");
  handle_.writeCacheAfterMetadata = true;
  // An empty store is a success with nothing to submit, and no metadata file is created.
  EXPECT_TRUE(Run());
  EXPECT_TRUE(nothingToSubmit_);
  EXPECT_EQ(restoredFileCount_, 0u);
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(MetadataPath())));
  EXPECT_TRUE(handle_.sentGuids.empty());  // the cache is not even read
  EXPECT_EQ(Logged("Empty quarantined folder, nothing to extract, skipping further action"), 1u);
}

TEST_F(ItemsMetadataTest, AClosedHandleFailsTheListing) {
  // Set to true so the test can see the failure reset it to false.
  nothingToSubmit_ = true;
  // OpenStore is never called, so the handle is unopened and listing its items fails before
  // anything is written.
  EXPECT_FALSE(Run());
  EXPECT_FALSE(nothingToSubmit_);
  EXPECT_EQ(restoredFileCount_, 0u);
  EXPECT_EQ(Logged("Failed to get quarantined items 0x1"), 1u);
  std::string itemFolder;
  // The one-item pass lists the items the same way and logs the same message.
  EXPECT_FALSE(package::WriteItemMetadata(handle_, data_, 0, itemFolder));
  EXPECT_EQ(Logged("Failed to get quarantined items 0x1"), 2u);
}

// A metadata file that cannot be created fails the pass: nothing is restored, recorded or saved.
TEST_F(ItemsMetadataTest, AMetadataFileThatCannotBeCreatedFailsThePass) {
  OpenStore(Items(2));
  WriteCache(std::string(kGuid0) + "\r\n");
  handle_.writeCacheAfterMetadata = true;
  // Removing the staging folder makes the creation of the metadata file fail.
  ASSERT_EQ(platform::RemoveEmptyDirectory(staging_), platform::kErrorSuccess);
  EXPECT_FALSE(Run());
  EXPECT_FALSE(nothingToSubmit_);
  EXPECT_EQ(restoredFileCount_, 0u);
  // The set holds only what the cache held, and the cache file is left as it was.
  EXPECT_EQ(handle_.sentGuids, std::set<std::string>{kGuid0});
  EXPECT_EQ(Cache(), std::string(kGuid0) + "\r\n");
  EXPECT_EQ(Logged("Failed to create metadata file " + MetadataPath() + " 0x3"), 1u);
}

TEST_F(ItemsMetadataTest, OneItemFolderFailures) {
  OpenStore(Items(2));
  const std::string root = platform::JoinHostPath(data_, "ExtractedItems");
  std::string itemFolder = "untouched";
  // The root is missing.
  EXPECT_FALSE(package::WriteItemMetadata(handle_, root, 0, itemFolder));
  const std::string folder0 = platform::JoinHostPath(root, "6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F20000");
  EXPECT_EQ(itemFolder, folder0);
  EXPECT_EQ(Logged("Failed to create zip file directory " + folder0 + " , 0x3"), 1u);
  // The item's folder exists already.
  ASSERT_EQ(platform::MakeDirectory(root), platform::kErrorSuccess);
  ASSERT_EQ(platform::MakeDirectory(folder0), platform::kErrorSuccess);
  // An item folder that already exists is an error too; the log shows a different code than for
  // the missing root.
  EXPECT_FALSE(package::WriteItemMetadata(handle_, root, 0, itemFolder));
  EXPECT_EQ(Logged("Failed to create zip file directory " + folder0 + " , 0xb7"), 1u);
  // Indexes outside the listing.
  for (int index : {-1, 2}) {
    itemFolder = "untouched";
    EXPECT_FALSE(package::WriteItemMetadata(handle_, root, index, itemFolder));
    EXPECT_EQ(itemFolder, "untouched");
  }
  EXPECT_EQ(Logged("Invalid item index"), 2u);
}

TEST_F(ItemsMetadataTest, OneItemOfAnEmptyStore) {
  OpenStore({});
  std::string itemFolder;
  // Unlike Run, the one-item pass treats an empty store as a failure.
  EXPECT_FALSE(package::WriteItemMetadata(handle_, data_, 0, itemFolder));
  EXPECT_EQ(Logged("Empty quarantined folder, nothing to extract, skipping further action"), 1u);
}

TEST_F(ItemsMetadataTest, OneItemWhoseRestoreFailsIsAFailureWithItsFileWritten) {
  std::vector<sample_store::SampleItem> items = Items(1);
  OpenStore(items);
  std::filesystem::remove(Utf8Path(items[0].files[0].row.backupFilename));
  std::string itemFolder;
  // The failed restore makes the pass return false, yet itemFolder is set and its metadata file is
  // written.
  EXPECT_FALSE(package::WriteItemMetadata(handle_, data_, 0, itemFolder));
  const json single = json::parse(
      ReadFileBytes(Utf8Path(platform::JoinHostPath(itemFolder, "quarantined_metadata.json"))));
  // The item's block stays, with an empty FileList.
  EXPECT_TRUE(single[kGuid0]["FileList"].empty());
}

}  // namespace
