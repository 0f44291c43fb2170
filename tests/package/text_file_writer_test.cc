/*
 * Checks how TextFileWriter turns a sequence of Open, Write, FlushToDisk and Close calls into a
 * file, read back byte for byte. Every LF written comes out as CR LF, and Open truncates any
 * existing file. Failures are kept in error(): a failed Open, or a Write or FlushToDisk with no
 * open file, leaves an error that makes Close return false. Only a later successful Open clears
 * it.
 */
#include "package/text_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

using package::TextFileWriter;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

class TextFileWriterTest : public testing::Test {
 protected:
  std::string Written() const { return ReadFileBytes(Utf8Path(path_)); }

  TempDir dir_;
  // Members are built in the order they are declared, so dir_ exists before path_ calls Child on
  // it.
  std::string path_ = dir_.Child("Pickwell.xml");
  TextFileWriter writer_;
};

TEST_F(TextFileWriterTest, WritesUtf8TextWithCrLfLineEnds) {
  ASSERT_EQ(writer_.Open(path_), platform::kErrorSuccess);
  writer_.Write("{\n");
  writer_.Write("\t\"R\xC3\xA9sum\xC3\xA9\"\n}\n");
  EXPECT_TRUE(writer_.Close());
  EXPECT_EQ(Written(), "{\r\n\t\"R\xC3\xA9sum\xC3\xA9\"\r\n}\r\n");
}

TEST_F(TextFileWriterTest, ReplacesAnExistingFile) {
  WriteFileBytes(Utf8Path(path_), "an older and longer text");
  ASSERT_EQ(writer_.Open(path_), platform::kErrorSuccess);
  writer_.Write("new");
  EXPECT_TRUE(writer_.Close());
  EXPECT_EQ(Written(), "new");
}

TEST_F(TextFileWriterTest, WritesTextLargerThanItsBufferCompletely) {
  std::string text;
  // Builds more than 300 KiB of text and sends it in 1000-byte Writes, about 308 calls. The file
  // must hold all of it with every LF turned into CR LF.
  for (int i = 0; text.size() < 300 * 1024; ++i) text += "line " + std::to_string(i) + "\n";
  std::string expected;
  for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_EQ(writer_.Open(path_), platform::kErrorSuccess);
  for (std::size_t done = 0; done < text.size(); done += 1000)
    writer_.Write(text.substr(done, 1000));
  EXPECT_TRUE(writer_.Close());
  EXPECT_EQ(Written(), expected);
}

TEST_F(TextFileWriterTest, AFileThatCannotBeCreatedIsRememberedAsAFailure) {
  const std::string path = dir_.Child("missing") + "/Pickwell.xml";
  // The error from the failed Open stays through the following Write, Close returns false, and no
  // file is created.
  EXPECT_EQ(writer_.Open(path), platform::kErrorPathNotFound);
  writer_.Write("lost");
  EXPECT_EQ(writer_.error(), platform::kErrorPathNotFound);
  EXPECT_FALSE(writer_.Close());
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(path)));
}

TEST_F(TextFileWriterTest, WritingWithoutAnOpenFileIsAFailure) {
  writer_.Write("nowhere");
  // Writing before any Open fails with kErrorInvalidHandle.
  EXPECT_EQ(writer_.error(), platform::kErrorInvalidHandle);
  EXPECT_FALSE(writer_.Close());
}

TEST_F(TextFileWriterTest, ClosingTwiceReportsNoFileTheSecondTime) {
  ASSERT_EQ(writer_.Open(path_), platform::kErrorSuccess);
  writer_.Write("x\n");
  EXPECT_TRUE(writer_.Close());
  // The second Close finds no open file and returns false, and the file keeps what the first Close
  // wrote.
  EXPECT_FALSE(writer_.Close());
  EXPECT_EQ(Written(), "x\r\n");
}

TEST_F(TextFileWriterTest, FlushToDiskHandsOverWhatIsBuffered) {
  ASSERT_EQ(writer_.Open(path_), platform::kErrorSuccess);
  // The trailing "b" has no line end, yet FlushToDisk writes it out too, so a partial line is not
  // held back.
  writer_.Write("a\nb");
  writer_.FlushToDisk();
  EXPECT_EQ(writer_.error(), platform::kErrorSuccess);
  EXPECT_EQ(Written(), "a\r\nb");  // on disk before the file is closed
  writer_.Write("c");
  EXPECT_TRUE(writer_.Close());
  EXPECT_EQ(Written(), "a\r\nbc");
}

TEST_F(TextFileWriterTest, FlushToDiskWithoutAnOpenFileIsAFailure) {
  writer_.FlushToDisk();
  EXPECT_EQ(writer_.error(), platform::kErrorInvalidHandle);
}

TEST_F(TextFileWriterTest, OpenStartsAfreshAfterAFailure) {
  // This Write fails with no open file; the successful Open afterwards resets error() to
  // kErrorSuccess.
  writer_.Write("nowhere");
  ASSERT_EQ(writer_.Open(path_), platform::kErrorSuccess);
  EXPECT_EQ(writer_.error(), platform::kErrorSuccess);
  writer_.Write("here");
  EXPECT_TRUE(writer_.Close());
  EXPECT_EQ(Written(), "here");
}

}  // namespace
