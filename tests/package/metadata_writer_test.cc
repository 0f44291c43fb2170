/*
 * Exercises the metadata writer on real files in a temporary folder and reads the bytes back after
 * Close. The writer turns each LF it is given into CR LF. A failed Open is kept as the error, so
 * later writes leave no file and Close returns false. File lists put a comma only between entries
 * of the same list.
 */
#include "package/metadata_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

using package::MetadataWriter;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

// Members initialize in declaration order, so dir_ must stay above path_, which is built from it.
class MetadataWriterTest : public testing::Test {
 protected:
  std::string Written() const { return ReadFileBytes(Utf8Path(path_)); }

  TempDir dir_;
  std::string path_ = dir_.Child("quarantined_metadata.json");
  MetadataWriter writer_;
};

TEST_F(MetadataWriterTest, WritesUtf8TextWithCrLfLineEnds) {
  ASSERT_EQ(writer_.Open(path_), platform::kErrorSuccess);
  writer_.Write("{\n");
  writer_.Write("\t\"R\xC3\xA9sum\xC3\xA9\"\n}\n");
  EXPECT_TRUE(writer_.Close());
  EXPECT_EQ(Written(), "{\r\n\t\"R\xC3\xA9sum\xC3\xA9\"\r\n}\r\n");
}

TEST_F(MetadataWriterTest, AFileThatCannotBeCreatedIsRememberedAsAFailure) {
  const std::string path = dir_.Child("missing") + "/quarantined_metadata.json";
  EXPECT_EQ(writer_.Open(path), platform::kErrorPathNotFound);
  writer_.Write("lost");
  EXPECT_EQ(writer_.error(), platform::kErrorPathNotFound);
  EXPECT_FALSE(writer_.Close());
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(path)));
}

TEST_F(MetadataWriterTest, FileListsSeparateTheirOwnEntriesOnly) {
  ASSERT_EQ(writer_.Open(path_), platform::kErrorSuccess);
  // The empty middle list shows that each StartFileList resets the separator, so the third list's
  // single entry gets no leading comma.
  for (int entries : {2, 0, 1}) {
    writer_.StartFileList();
    for (int i = 0; i < entries; ++i) {
      writer_.SeparateFileListEntry();
      writer_.Write("E");
    }
    writer_.EndFileList();
  }
  EXPECT_TRUE(writer_.Close());
  EXPECT_EQ(Written(),
            "\t\t\"FileList\" :  [ E,E\r\n\t\t]\r\n"
            "\t\t\"FileList\" :  [ \r\n\t\t]\r\n"
            "\t\t\"FileList\" :  [ E\r\n\t\t]\r\n");
}

}  // namespace
