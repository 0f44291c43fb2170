// The FileList entries of restored files, character for character, and parsed back as JSON.
#include "package/file_list_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "package/metadata_writer.h"
#include "support/host_tools.h"
#include "support/independent_store.h"
#include "support/temp_dir.h"

namespace {

using package::MetadataWriter;
using quarantine::FileRows;
using quarantine::SqlRow;
using quarantine::SqlValue;
using testing_support::Hex;
using testing_support::ReadFileBytes;
using testing_support::RunHostCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

// The index columns that an entry reads; the others stay NULL.
struct FileRow {
  // Each field sits at its quarantine::kFile* column; a default SqlValue leaves the column NULL.
  SqlValue originalPath;
  SqlValue createTime;
  SqlValue modifyTime;
  SqlValue accessTime;
  SqlValue actorProcessName;
};

// Short builders for typed column values, so the rows below read as plain literals.
SqlValue Text(const std::string& utf8) { return SqlValue::FromText(utf8); }
SqlValue Integer(std::int64_t value) { return SqlValue::FromInteger(value); }

// Each row gets kFileAttribute + 1 columns, so every index up to kFileAttribute is valid. Only the
// five columns that an entry reads are set.
FileRows Rows(const std::vector<FileRow>& files) {
  FileRows rows;
  for (const FileRow& file : files) {
    auto row = std::make_unique<SqlRow>(quarantine::kFileAttribute + 1);
    (*row)[quarantine::kFileOriginalPath] = file.originalPath;
    (*row)[quarantine::kFileCreateTime] = file.createTime;
    (*row)[quarantine::kFileModifyTime] = file.modifyTime;
    (*row)[quarantine::kFileAccessTime] = file.accessTime;
    (*row)[quarantine::kFileActorProcessName] = file.actorProcessName;
    rows.push_back(std::move(row));
  }
  return rows;
}

// What "abc" and the 56-byte FIPS 180 message digest to (the second MD5 from openssl dgst).
constexpr char kAbc[] = "abc";
constexpr char kAbcMd5[] = "900150983cd24fb0d6963f7d28e17f72";
constexpr char kAbcSha256[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// 56 bytes long, which is the digest check for more than one 64-byte block after padding.
constexpr char kLong[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
constexpr char kLongMd5[] = "8215ef0796a20bcaaae116d3876c664a";
constexpr char kLongSha256[] = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";

// Each test gets a temp directory and writes its metadata to quarantined_metadata.json inside it.
class FileListEntryTest : public testing::Test {
 protected:
  // A restored file in the staging folder.
  std::string Restored(const std::string& name, const std::string& bytes) {
    // Writes the bytes under `name` in the temp directory and returns that path, which is then
    // used as the restored file to digest.
    const std::string path = dir_.Child(name);
    WriteFileBytes(Utf8Path(path), bytes);
    return path;
  }

  // The metadata text of one FileList whose files were restored at `paths`, row by row.
  std::string FileListText(const FileRows& rows, const std::vector<std::string>& paths) {
    // Opens a writer, brackets the calls with StartFileList and EndFileList, then returns the file
    // exactly as written. Row i is paired with paths[i].
    MetadataWriter writer;
    EXPECT_EQ(writer.Open(metadataPath_), platform::kErrorSuccess);
    writer.StartFileList();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // The call goes through a RestoredFileListener reference, the way the restore code reaches
      // the writer.
      quarantine::RestoredFileListener& listener = writer;
      listener.FileRestored(rows, i, paths[i]);
    }
    writer.EndFileList();
    EXPECT_TRUE(writer.Close());
    return ReadFileBytes(Utf8Path(metadataPath_));
  }

  // The text of a single entry, without the FileList around it.
  std::string EntryText(const FileRow& row, const std::string& path) {
    // Header and footer are fixed text: two tabs, "FileList", a colon after a space, two spaces,
    // the bracket, a space, CRLF and three tabs; then CRLF, two tabs, the bracket and CRLF.
    const std::string text = FileListText(Rows({row}), {path});
    const std::string start = "\t\t\"FileList\" :  [ \r\n\t\t\t";
    const std::string end = "\r\n\t\t]\r\n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    // Checks that the text can hold both the header and the footer before the footer is cut off.
    EXPECT_GE(text.size(), start.size() + end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    return text.substr(start.size(), text.size() - start.size() - end.size());
  }

  TempDir dir_;
  std::string metadataPath_ = dir_.Child("quarantined_metadata.json");
};

// Two entries are joined by "," and a CRLF, and only the first is followed by a comma. Times print
// as signed decimal, so -4 stays -4, and the actor's backslashes become forward slashes.
TEST_F(FileListEntryTest, TwoRestoredFilesGiveTwoEntriesSeparatedByOneComma) {
  const FileRows rows = Rows({
      {Text("C:\\dir\\a.exe"), Integer(133500000000000001), Integer(2), Integer(3),
       Text("C:\\Windows\\x.exe")},
      {Text("\\\\srv\\share\\b.txt"), Integer(-4), Integer(5), Integer(6), Text("svc.exe")},
  });
  const std::string text = FileListText(rows, {Restored("a.exe", kAbc), Restored("b.txt", kLong)});
  EXPECT_EQ(text, std::string(
                      "\t\t\"FileList\" :  [ "
                      "\r\n\t\t\t{ \"FileName\" : \"a.exe\" ,\"CreateTime\" : 133500000000000001, "
                      "\"ModifyTime\" : 2, \"AccessTime\" : 3, \"MD5\" : \"") +
                      kAbcMd5 + "\", \"SHA256\" : \"" + kAbcSha256 +
                      "\", \"ActorProcessName\" : \"C:/Windows/x.exe\" },"
                      "\r\n\t\t\t{ \"FileName\" : \"b.txt\" ,\"CreateTime\" : -4, "
                      "\"ModifyTime\" : 5, \"AccessTime\" : 6, \"MD5\" : \"" +
                      kLongMd5 + "\", \"SHA256\" : \"" + kLongSha256 +
                      "\", \"ActorProcessName\" : \"svc.exe\" }"
                      "\r\n\t\t]\r\n");
}

// The name is the text after the last "\" or "/", whichever comes later. A path without a
// separator is kept whole, and a trailing separator gives an empty name.
TEST_F(FileListEntryTest, TheFileNameIsTheTextAfterTheLastSeparator) {
  struct Case {
    std::string originalPath;
    std::string fileName;
  };
  const std::vector<Case> cases = {
      {"C:\\dir\\a.exe", "a.exe"},       {"C:/dir/sub/b.exe", "b.exe"},
      {"C:\\mixed/dir\\c.exe", "c.exe"}, {"\\\\srv\\share\\d.txt", "d.txt"},
      {"bare.dll", "bare.dll"},          {"C:\\dir\\", ""},
  };
  const std::string path = Restored("file", kAbc);
  for (const Case& c : cases) {
    // The times and actor are left as empty SqlValues; only the FileName part of the entry is
    // compared.
    const std::string entry = EntryText({Text(c.originalPath), {}, {}, {}, {}}, path);
    EXPECT_EQ(entry.substr(0, entry.find(",\"CreateTime\"")),
              "{ \"FileName\" : \"" + c.fileName + "\" ")
        << c.originalPath;
  }
}

// Only the actor is rewritten with forward slashes; the file name is cut from the original path
// instead.
TEST_F(FileListEntryTest, TheActorHasForwardSlashes) {
  const std::string entry = EntryText(
      {Text("a.exe"), {}, {}, {}, Text("C:\\Program Files\\Tool\\t.exe")}, Restored("a", kAbc));
  EXPECT_NE(entry.find("\"ActorProcessName\" : \"C:/Program Files/Tool/t.exe\" }"),
            std::string::npos)
      << entry;
}

// A NULL, the real 7.5 and the text "9" all print as 0, so only integer column values give a time.
TEST_F(FileListEntryTest, NullAndNonIntegerTimesAreZero) {
  const std::string entry =
      EntryText({Text("a.exe"), SqlValue(), SqlValue::FromColumnReal(7.5), Text("9"), SqlValue()},
                Restored("a", kAbc));
  EXPECT_NE(entry.find("\"CreateTime\" : 0, \"ModifyTime\" : 0, \"AccessTime\" : 0, "),
            std::string::npos)
      << entry;
  // A NULL actor is empty text.
  EXPECT_NE(entry.find("\"ActorProcessName\" : \"\" }"), std::string::npos) << entry;
}

// Both ends of int64 are written in full, and INT64_MIN keeps its sign without overflowing.
TEST_F(FileListEntryTest, TheExtremeTimesAreSignedDecimal) {
  const std::string entry =
      EntryText({Text("a.exe"), Integer(INT64_MIN), Integer(INT64_MAX), Integer(-1), {}},
                Restored("a", kAbc));
  EXPECT_NE(entry.find("\"CreateTime\" : -9223372036854775808, \"ModifyTime\" : "
                       "9223372036854775807, \"AccessTime\" : -1, "),
            std::string::npos)
      << entry;
}

// An empty file, a missing path and a directory all give "N/A" for both digests, and the rest of
// the entry is unchanged.
TEST_F(FileListEntryTest, FilesWithoutDigestsGetNotAvailable) {
  const std::string emptyFile = Restored("empty", "");
  const std::string missingFile = dir_.Child("missing");
  // A directory takes the place of a file here, as a path that exists but cannot be read as one.
  const std::string folder = dir_.Child("folder");  // cannot be opened as a file
  std::filesystem::create_directory(Utf8Path(folder));
  for (const std::string& path : {emptyFile, missingFile, folder}) {
    EXPECT_EQ(
        EntryText({Text("C:\\x.bin"), Integer(1), Integer(2), Integer(3), Text("p.exe")}, path),
        "{ \"FileName\" : \"x.bin\" ,\"CreateTime\" : 1, \"ModifyTime\" : 2, "
        "\"AccessTime\" : 3, \"MD5\" : \"N/A\", \"SHA256\" : \"N/A\", "
        "\"ActorProcessName\" : \"p.exe\" }")
        << path;
  }
}

TEST_F(FileListEntryTest, StringsAreEscapedAndNonAsciiStaysUtf8) {
  // Name: say "hi"<TAB>x<U+0001>.exe; actor: C:\"q"\R\u00e9sum\u00e9<LF>.exe.
  const std::string entry =
      EntryText({Text("C:\\dir\\say \"hi\"\tx\x01.exe"),
                 {},
                 {},
                 {},
                 Text("C:\\\"q\"\\R\xC3\xA9sum\xC3\xA9\n.exe")},
                Restored("R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.exe", kAbc));
  EXPECT_EQ(entry, std::string("{ \"FileName\" : \"say \\\"hi\\\"\\tx\\u0001.exe\" ,"
                               "\"CreateTime\" : 0, \"ModifyTime\" : 0, \"AccessTime\" : 0, "
                               "\"MD5\" : \"") +
                       kAbcMd5 + "\", \"SHA256\" : \"" + kAbcSha256 +
                       "\", \"ActorProcessName\" : \"C:/\\\"q\\\"/R\xC3\xA9sum\xC3\xA9\\n.exe\" }");
}

// Row index 5 lies past the single row, yet an entry is still written: the name is empty, the
// times are 0, and the digests still come from the restored file.
TEST_F(FileListEntryTest, ARowOutsideTheRowsStillGetsAnEntry) {
  const FileRows rows = Rows({{Text("a.exe"), Integer(1), Integer(2), Integer(3), Text("p")}});
  MetadataWriter writer;
  ASSERT_EQ(writer.Open(metadataPath_), platform::kErrorSuccess);
  writer.StartFileList();
  package::WriteFileListEntry(writer, rows, 5, Restored("a", kAbc));
  writer.EndFileList();
  ASSERT_TRUE(writer.Close());
  EXPECT_NE(ReadFileBytes(Utf8Path(metadataPath_))
                .find("{ \"FileName\" : \"\" ,\"CreateTime\" : 0, \"ModifyTime\" : 0, "
                      "\"AccessTime\" : 0, \"MD5\" : \"" +
                      std::string(kAbcMd5)),
            std::string::npos);
}

// Reads the metadata file as strict UTF-8 and JSON, and compares each FileList entry, keys in
// order, with the expected values; the digests come from hashlib over the restored files.
// Arguments: the metadata file, then per entry: restored path, file name (hex of its UTF-8),
// the three times, actor (hex of its UTF-8).
constexpr char kCheckScript[] = R"(
import hashlib, json, os, sys
with open(sys.argv[1], 'rb') as f:
    document = json.loads(f.read().decode('utf-8'))
entries = document['FileList']
expected = sys.argv[2:]
if len(entries) * 6 != len(expected):
    sys.exit('%d entries' % len(entries))
for index, entry in enumerate(entries):
    path, name, create, modify, access, actor = expected[6 * index:6 * index + 6]
    data = open(path, 'rb').read() if os.path.isfile(path) else b''
    want = [('FileName', bytes.fromhex(name).decode('utf-8')),
            ('CreateTime', int(create)), ('ModifyTime', int(modify)), ('AccessTime', int(access)),
            ('MD5', hashlib.md5(data).hexdigest() if data else 'N/A'),
            ('SHA256', hashlib.sha256(data).hexdigest() if data else 'N/A'),
            ('ActorProcessName', bytes.fromhex(actor).decode('utf-8'))]
    if list(entry.items()) != want:
        sys.exit('entry %d: %r != %r' % (index, list(entry.items()), want))
)";

// Needs python3 on the host and is skipped otherwise. Strict decoding and json.loads catch any
// escaping that is not valid JSON or UTF-8, and the ordered comparison also checks the key order.
TEST_F(FileListEntryTest, AFileListParsesAsJsonWithTheRightValues) {
  SKIP_WITHOUT_HOST_TOOL("python3");
  // A fixed seed makes the big file's bytes the same on every run.
  std::mt19937 random(5);
  // 1048579 bytes, 3 past a multiple of 64, which is the block size of both MD5 and SHA-256.
  std::string bigFile(1024 * 1024 + 3, '\0');
  for (char& byte : bigFile) byte = static_cast<char>(random());

  // fileName and actorText are the values expected after parsing: the name cut from originalPath,
  // and the actor with forward slashes.
  struct Case {
    std::string originalPath;
    std::string fileName;
    std::int64_t times[3];
    std::string actor;
    std::string actorText;
    std::string restoredPath;
  };
  // The cases cover control characters (\b, \f, \n, \r, 0x01, 0x1f), a four-byte UTF-8 character,
  // extreme times, an empty actor, an empty file and a missing file.
  const std::vector<Case> cases = {
      {"C:\\dir\\a.exe",
       "a.exe",
       {1, 2, 3},
       "C:\\Windows\\x.exe",
       "C:/Windows/x.exe",
       Restored("a.exe", bigFile)},
      {"C:\\dir\\say \"hi\"\t\x01\x1f.exe",
       "say \"hi\"\t\x01\x1f.exe",
       {INT64_MIN, 0, INT64_MAX},
       "C:\\\"q\"\\\b\f\n\r.exe",
       "C:/\"q\"/\b\f\n\r.exe",
       Restored("b", "x")},
      {"\\\\srv\\R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.exe",
       "R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.exe",
       {4, 5, 6},
       "",
       "",
       Restored("R\xC3\xA9sum\xC3\xA9.exe", kLong)},
      {"C:\\empty.txt", "empty.txt", {7, 8, 9}, "p.exe", "p.exe", Restored("empty", "")},
      {"C:\\gone.txt", "gone.txt", {10, 11, 12}, "p.exe", "p.exe", dir_.Child("missing")},
  };
  std::vector<FileRow> rowValues;
  std::vector<std::string> paths;
  std::string arguments;
  for (const Case& c : cases) {
    rowValues.push_back({Text(c.originalPath), Integer(c.times[0]), Integer(c.times[1]),
                         Integer(c.times[2]), Text(c.actor)});
    paths.push_back(c.restoredPath);
    // Six values per entry, in the order the script slices them: path, name in hex, three times,
    // actor in hex. Hex keeps control bytes and non-ASCII out of the command line.
    arguments += " " + ShellQuote(c.restoredPath) + " " + Hex(c.fileName);
    for (std::int64_t time : c.times) arguments += " " + ShellQuote(std::to_string(time));
    arguments += " " + ShellQuote(Hex(c.actorText));
  }

  // A whole JSON document: the FileList as the only member of an object.
  MetadataWriter writer;
  ASSERT_EQ(writer.Open(metadataPath_), platform::kErrorSuccess);
  // The braces make the FileList the only member of a whole JSON object, which the script reads as
  // document['FileList'].
  writer.Write("{\n");
  writer.StartFileList();
  const FileRows rows = Rows(rowValues);
  // Calls FileRestored directly on the writer; row i goes with paths[i].
  for (std::size_t i = 0; i < paths.size(); ++i) writer.FileRestored(rows, i, paths[i]);
  writer.EndFileList();
  writer.Write("}\n");
  ASSERT_TRUE(writer.Close());

  const std::string script = dir_.Child("check.py");
  WriteFileBytes(Utf8Path(script), kCheckScript);
  // On any mismatch the script calls sys.exit with a message, which gives a non-zero exit status.
  EXPECT_TRUE(RunHostCommand("python3 " + ShellQuote(script) + " " + ShellQuote(metadataPath_) +
                             arguments));
}

// A line feed in the name and a CRLF in the actor are escaped. The only raw line breaks left are
// the writer's own, and each is a CRLF pair.
TEST_F(FileListEntryTest, EveryLineEndsWithCrLf) {
  const FileRows rows =
      Rows({{Text("a\nb.exe"), {}, {}, {}, Text("x\r\n")}, {Text("c.exe"), {}, {}, {}, {}}});
  const std::string text = FileListText(rows, {Restored("a", kAbc), Restored("c", "")});
  std::size_t lineEnds = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lineEnds;
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
    }
    if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare carriage return at " << i;
    }
  }
  // Two entries give four line ends: one before each entry, one before "]" and one after it.
  EXPECT_EQ(lineEnds, 4u);  // before each entry, before "]" and after it
}

}  // namespace
