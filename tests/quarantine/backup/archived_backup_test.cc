// Reading members of real encrypted zips: written by the sample store builder, and by Info-ZIP's
// zip where it is installed.
#include "quarantine/backup/archived_backup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive/memory_stream.h"
#include "archive/zip_entry_name.h"
#include "sample_store/archived/archived_backup_writer.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace {

using testing_support::MixedBytes;
using testing_support::ReadFileBytes;
using testing_support::RunHostCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

// MakeZipEntryName rewrites its argument in place into member-name form; the parameter is taken by
// value so the caller's string stays as it was.
std::string MemberNameOf(std::string originalPath) {
  archive::MakeZipEntryName(originalPath);
  return originalPath;
}

// A sink that records what it was asked to do.
class RecordingSink final : public archive::FileWriter {
 public:
  // By default Open succeeds and no write is refused. With refuseAfter n, every write after the
  // nth is refused.
  explicit RecordingSink(bool openResult = true, std::size_t refuseAfter = SIZE_MAX)
      : openResult_(openResult), refuseAfter_(refuseAfter) {}
  bool Open() override {
    ++opens;
    return openResult_;
  }
  void Close() override { ++closes; }
  // The piece size and write count are recorded before the refusal check, so a refused write still
  // counts, but its bytes are not kept.
  bool Write(const void* data, std::uint32_t size) override {
    largestPiece = std::max<std::size_t>(largestPiece, size);
    ++writes;
    if (writes > refuseAfter_) return false;
    bytes.append(static_cast<const char*>(data), size);
    return true;
  }

  int opens = 0;
  int closes = 0;
  std::size_t writes = 0;
  std::size_t largestPiece = 0;
  std::string bytes;

 private:
  bool openResult_;
  std::size_t refuseAfter_;
};

class CopyFromZipFileTest : public testing::Test {
 protected:
  // Every call writes the same backup.zip in the temporary folder and replaces the previous one.
  // EXPECT rather than ASSERT lets the caller go on with the path.
  std::string MakeZip(const std::vector<sample_store::ZipMember>& members,
                      const sample_store::ZipOptions& options = {}) {
    const std::string path = dir_.Child("backup.zip");
    EXPECT_TRUE(sample_store::WriteEncryptedZip(path, members, options));
    return path;
  }

  TempDir dir_;
};

TEST_F(CopyFromZipFileTest, RestoresAnItemWrittenByTheSampleStoreBuilder) {
  const std::string big = MixedBytes(200000);
  std::filesystem::create_directories(dir_.path() / "store");
  // The builder returns the zip's path, empty on failure. Its two items, a local path and a UNC
  // path, are looked up by the member names that MemberNameOf derives.
  const std::string zip = sample_store::WriteArchivedBackup(
      dir_.Child("store"), "0f8fad5b-d9cb-469f-a165-70867728950e",
      {{"C:\\Users\\a\\file.exe", big}, {"\\\\srv\\share\\docs\\note.txt", "note"}});
  ASSERT_FALSE(zip.empty());

  archive::WinIOWriter first(dir_.Child("file.exe"));
  EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, MemberNameOf("C:\\Users\\a\\file.exe"), first));
  EXPECT_EQ(ReadFileBytes(dir_.path() / "file.exe"), big);

  archive::WinIOWriter second(dir_.Child("note.txt"));
  EXPECT_TRUE(
      quarantine::CopyFromZIPFile(zip, MemberNameOf("\\\\srv\\share\\docs\\note.txt"), second));
  EXPECT_EQ(ReadFileBytes(dir_.path() / "note.txt"), "note");
}

TEST_F(CopyFromZipFileTest, DeliversInPiecesOfAtMost32768Bytes) {
  const std::string big = MixedBytes(100000);
  for (bool deflate : {true, false}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    sample_store::ZipOptions options;
    options.deflate = deflate;
    const std::string zip = MakeZip({{"big.bin", big}}, options);
    RecordingSink sink;
    EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, "big.bin", sink));
    EXPECT_EQ(sink.bytes, big);
    EXPECT_LE(sink.largestPiece, 32768u);
    // 100000 bytes in pieces of at most 32768 need at least 4 writes, since 3 × 32768 = 98304
    // falls short. The sink must be opened and closed exactly once in each mode.
    EXPECT_GE(sink.writes, 4u);
    EXPECT_EQ(sink.opens, 1);
    EXPECT_EQ(sink.closes, 1);
  }
}

// One zip member name paired with the original path that must find it.
struct NameCase {
  const char* stored;    // member name in the zip
  const char* original;  // the file's path before quarantine
};

class MemberNameMatchTest : public CopyFromZipFileTest,
                            public testing::WithParamInterface<NameCase> {};

TEST_P(MemberNameMatchTest, FindsTheMemberWhateverItsCase) {
  const NameCase& c = GetParam();
  // The decoy shares the file name, so a match on the last component alone would deliver "wrong
  // one".
  const std::string zip = MakeZip({{"other/file.exe", "wrong one"}, {c.stored, "right one"}});
  RecordingSink sink;
  EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, MemberNameOf(c.original), sink));
  EXPECT_EQ(sink.bytes, "right one");
}

// The cases differ from the derived names in separator (slash or backslash) and in letter case,
// non-ASCII letters included.
INSTANTIATE_TEST_SUITE_P(
    Names, MemberNameMatchTest,
    testing::Values(NameCase{"users/A/FILE.EXE", "C:\\Users\\a\\file.exe"},
                    NameCase{"Users\\a\\File.exe", "C:\\Users\\a\\file.exe"},
                    // Dokumente/ÄRGER/ÜBUNG.TXT for C:\dokumente\ärger\übung.txt
                    NameCase{"Dokumente/\303\204RGER/\303\234BUNG.TXT",
                             "C:\\dokumente\\\303\244rger\\\303\274bung.txt"},
                    // ОТЧЁТ.DOC for \\srv\share\отчёт.doc
                    NameCase{"\xD0\x9E\xD0\xA2\xD0\xA7\xD0\x81\xD0\xA2.DOC",
                             "\\\\srv\\share\\\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.doc"}));

// résumé.txt and rèsumè.txt with their names in Latin-1, which is not UTF-8: the names differ only
// in bytes that are not well-formed, and each is found only by its own bytes.
const std::string kAcuteName = "docs/r\xE9sum\xE9.txt";
const std::string kGraveName = "docs/r\xE8sum\xE8.txt";

// Each Latin-1 name must deliver its own member's content and never the other one's.
void ExpectEachLatin1NameFindsItsOwnMember(const std::string& zip) {
  for (const auto& [name, bytes] :
       {std::pair{kAcuteName, "acute"}, std::pair{kGraveName, "grave"}}) {
    RecordingSink sink;
    EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, name, sink)) << name;
    EXPECT_EQ(sink.bytes, bytes) << name;
  }
}

TEST_F(CopyFromZipFileTest, IllFormedNamesMatchOnlyTheirOwnBytes) {
  // Members are written grave first, so a match that ignored the bytes that are not well-formed
  // would deliver the wrong member.
  const std::string zip = MakeZip({{kGraveName, "grave"}, {kAcuteName, "acute"}});
  ExpectEachLatin1NameFindsItsOwnMember(zip);
  // An upper-cased folder, a backslash separator, or other bytes in place of the ill-formed ones
  // must all miss, and the sink is never opened.
  for (const std::string& other :
       {std::string("DOCS/r\xE9sum\xE9.txt"), std::string("docs\\r\xE9sum\xE9.txt"),
        std::string("docs/r\xEF\xBF\xBDsum\xEF\xBF\xBD.txt")}) {
    RecordingSink sink;
    EXPECT_FALSE(quarantine::CopyFromZIPFile(zip, other, sink)) << other;
    EXPECT_EQ(sink.opens, 0) << other;
  }
}

// The same with a zip that Info-ZIP made from files whose names are those bytes.
TEST_F(CopyFromZipFileTest, IllFormedNamesInAnInfoZipArchive) {
  SKIP_WITHOUT_HOST_TOOL("zip");
  std::filesystem::create_directories(dir_.path() / "src" / "docs");
  WriteFileBytes(dir_.path() / "src" / Utf8Path(kGraveName), "grave");
  WriteFileBytes(dir_.path() / "src" / Utf8Path(kAcuteName), "acute");
  const std::string zip = dir_.Child("latin1.zip");
  // The password pinewood is the one every successful read in these tests was written with;
  // oakwood always fails.
  ASSERT_TRUE(RunHostCommand("cd " + ShellQuote(dir_.Child("src")) + " && zip -q -P pinewood " +
                             ShellQuote(zip) + " " + ShellQuote(kGraveName) + " " +
                             ShellQuote(kAcuteName)));
  ExpectEachLatin1NameFindsItsOwnMember(zip);
}

TEST_F(CopyFromZipFileTest, MissingMemberGivesFalseWithoutOpeningTheSink) {
  const std::string zip = MakeZip({{"users/a/file.exe", "x"}});
  // A prefix, a longer name, a missing leading folder and the empty name all miss. The lookup
  // fails before the sink is opened.
  for (const char* name : {"users/a/file.ex", "users/a/file.exe2", "a/file.exe", ""}) {
    RecordingSink sink;
    EXPECT_FALSE(quarantine::CopyFromZIPFile(zip, name, sink)) << name;
    EXPECT_EQ(sink.opens, 0) << name;
  }
}

TEST_F(CopyFromZipFileTest, MissingOrDamagedArchiveGivesFalseWithoutOpeningTheSink) {
  // One sink serves all three calls, so its opens count covers every one of them. dir_.Child("")
  // names the temporary folder itself.
  RecordingSink sink;
  EXPECT_FALSE(quarantine::CopyFromZIPFile(dir_.Child("missing.zip"), "a", sink));
  WriteFileBytes(dir_.path() / "garbage.zip", std::string(5000, 'G'));
  EXPECT_FALSE(quarantine::CopyFromZIPFile(dir_.Child("garbage.zip"), "a", sink));
  EXPECT_FALSE(quarantine::CopyFromZIPFile(dir_.Child(""), "a", sink));  // a folder
  EXPECT_EQ(sink.opens, 0);
}

// A zip behind other bytes (as in a self-extracting archive): its offsets count from its own start.
TEST_F(CopyFromZipFileTest, ReadsAZipThatFollowsOtherBytes) {
  const std::string data = MixedBytes(50000);
  const std::string zip = MakeZip({{"first.txt", "first"}, {"users/a/m.bin", data}});
  // 7000 other bytes come before the zip, and both members must still be found; the second is
  // asked for in a different case.
  WriteFileBytes(dir_.path() / "behind.zip", MixedBytes(7000, 3) + ReadFileBytes(Utf8Path(zip)));
  RecordingSink first;
  EXPECT_TRUE(quarantine::CopyFromZIPFile(dir_.Child("behind.zip"), "first.txt", first));
  EXPECT_EQ(first.bytes, "first");
  RecordingSink second;
  EXPECT_TRUE(quarantine::CopyFromZIPFile(dir_.Child("behind.zip"), "Users/A/M.BIN", second));
  EXPECT_EQ(second.bytes, data);
}

TEST_F(CopyFromZipFileTest, TruncatedArchiveNeverDeliversAWholeMember) {
  const std::string zip = MakeZip({{"big.bin", MixedBytes(100000)}});
  const std::string whole = ReadFileBytes(Utf8Path(zip));
  // The archive is cut at half its size, 30 bytes short of its end, and at 100 bytes; each cut
  // must fail.
  for (std::size_t cut : {whole.size() / 2, whole.size() - 30, std::size_t{100}}) {
    WriteFileBytes(dir_.path() / "cut.zip", whole.substr(0, cut));
    RecordingSink sink;
    EXPECT_FALSE(quarantine::CopyFromZIPFile(dir_.Child("cut.zip"), "big.bin", sink)) << cut;
  }
}

TEST_F(CopyFromZipFileTest, DamagedMemberDataGivesFalse) {
  const std::string data = MixedBytes(50000);
  for (bool deflate : {true, false}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    sample_store::ZipOptions options;
    options.deflate = deflate;
    const std::string zip = MakeZip({{"m.bin", data}}, options);
    std::string bytes = ReadFileBytes(Utf8Path(zip));
    // Flip one byte well inside the member's data (after its local header and name).
    bytes[30 + 5 + 12 + 2000] ^= 0x40;
    WriteFileBytes(dir_.path() / "damaged.zip", bytes);
    RecordingSink sink;
    EXPECT_FALSE(quarantine::CopyFromZIPFile(dir_.Child("damaged.zip"), "m.bin", sink));
    // Some bytes may reach the sink before the damage is detected, but never the whole member.
    EXPECT_NE(sink.bytes, data);
  }
}

// Damage anywhere in the archive (headers, directory, data) never delivers wrong bytes as a
// success, and never crashes the reader.
TEST_F(CopyFromZipFileTest, DamagedArchivesNeverDeliverWrongBytes) {
  const std::string data = MixedBytes(3000);
  const std::string zip = MakeZip({{"first.txt", "first"}, {"users/a/m.bin", data}});
  const std::string whole = ReadFileBytes(Utf8Path(zip));
  unsigned state = 12345;
  int delivered = 0;
  // Every third byte is damaged in its own copy. The XOR value is from 1 to 255, never 0, so the
  // byte always changes; the simple linear congruential step keeps the run repeatable.
  for (std::size_t i = 0; i < whole.size(); i += 3) {
    std::string damaged = whole;
    state = state * 1103515245u + 12345u;
    damaged[i] = static_cast<char>(damaged[i] ^ (1 + (state >> 16) % 255));
    WriteFileBytes(dir_.path() / "damaged.zip", damaged);
    RecordingSink sink;
    // Any success must deliver exactly the original data.
    if (quarantine::CopyFromZIPFile(dir_.Child("damaged.zip"), "Users/A/M.BIN", sink)) {
      EXPECT_EQ(sink.bytes, data) << "byte " << i;
      ++delivered;
    }
  }
  // Damage to parts the reader does not rely on (time stamps, the other member) still reads.
  EXPECT_GT(delivered, 0);
}

TEST_F(CopyFromZipFileTest, WrongPasswordGivesFalse) {
  for (bool deflate : {true, false}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    sample_store::ZipOptions options;
    options.password = "oakwood";
    options.deflate = deflate;
    // The zip is encrypted with oakwood, which the reader does not use, so the read fails in both
    // modes.
    const std::string zip = MakeZip({{"m.txt", MixedBytes(5000)}}, options);
    RecordingSink sink;
    EXPECT_FALSE(quarantine::CopyFromZIPFile(zip, "m.txt", sink));
    EXPECT_NE(sink.bytes, MixedBytes(5000));
  }
}

TEST_F(CopyFromZipFileTest, EmptyMemberIsDeliveredAsAnEmptySink) {
  const std::string zip = MakeZip({{"empty.dat", ""}});
  // Even a member of zero bytes makes the writer create its file, and the file is left with size
  // 0.
  archive::WinIOWriter writer(dir_.Child("empty.dat"));
  EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, "empty.dat", writer));
  ASSERT_TRUE(std::filesystem::is_regular_file(dir_.path() / "empty.dat"));
  EXPECT_EQ(std::filesystem::file_size(dir_.path() / "empty.dat"), 0u);
}

TEST_F(CopyFromZipFileTest, SinkThatWillNotOpenOrWriteGivesFalse) {
  const std::string zip = MakeZip({{"big.bin", MixedBytes(100000)}});
  RecordingSink closed(false);
  // When Open fails, Write is never called.
  EXPECT_FALSE(quarantine::CopyFromZIPFile(zip, "big.bin", closed));
  EXPECT_EQ(closed.writes, 0u);

  RecordingSink refusing(true, 1);  // takes the first piece, refuses the second
  EXPECT_FALSE(quarantine::CopyFromZIPFile(zip, "big.bin", refusing));
  // The sink is still closed once after the refused write.
  EXPECT_EQ(refusing.writes, 2u);  // nothing more was offered after the refusal
  EXPECT_EQ(refusing.closes, 1);

  // A destination that already exists is never overwritten.
  WriteFileBytes(dir_.path() / "taken.bin", "keep");
  archive::WinIOWriter existing(dir_.Child("taken.bin"));
  EXPECT_FALSE(quarantine::CopyFromZIPFile(zip, "big.bin", existing));
  EXPECT_EQ(ReadFileBytes(dir_.path() / "taken.bin"), "keep");
}

TEST_F(CopyFromZipFileTest, ExtractsIntoAMemoryStream) {
  const std::string data = MixedBytes(70000);
  const std::string zip = MakeZip({{"Users/a/file.exe", data}});
  // ComRef holds the stream. The writer puts the member into it, and GetMemoryStreamBytes exposes
  // the result as a span for comparison.
  archive::ComRef<archive::IStream> stream;
  ASSERT_EQ(archive::CreateMemoryStream(stream.out()), archive::kSOk);
  archive::IStreamWriter writer(stream.get());
  EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, "users/A/FILE.EXE", writer));
  std::span<const std::uint8_t> bytes;
  ASSERT_EQ(archive::GetMemoryStreamBytes(stream.get(), &bytes), archive::kSOk);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);
}

// Zips made by Info-ZIP, deflated and stored, with its own encryption.
TEST_F(CopyFromZipFileTest, ReadsZipsMadeByInfoZip) {
  SKIP_WITHOUT_HOST_TOOL("zip");
  const std::string data = MixedBytes(90000);
  std::filesystem::create_directories(dir_.path() / "src" / "users" / "A");
  WriteFileBytes(dir_.path() / "src" / "users" / "A" / "FILE.EXE", data);
  const std::string nonAscii = "\xC3\x84RGER.TXT";  // ÄRGER.TXT
  WriteFileBytes(dir_.path() / "src" / "users" / Utf8Path(nonAscii), "unicode");
  // -6 deflates and -0 stores; a non-ASCII file name is found by the lower-case original path.
  for (const char* level : {"-6", "-0"}) {
    SCOPED_TRACE(level);
    const std::string zip = dir_.Child(std::string("infozip") + level + ".zip");
    ASSERT_TRUE(RunHostCommand("cd " + ShellQuote(dir_.Child("src")) + " && zip -q -r " + level +
                               " -P pinewood " + ShellQuote(zip) + " users"));
    RecordingSink sink;
    EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, MemberNameOf("C:\\Users\\a\\file.exe"), sink));
    EXPECT_EQ(sink.bytes, data);
    RecordingSink unicode;
    EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, MemberNameOf("C:\\users\\\xC3\xA4rger.txt"),
                                            unicode));  // ärger.txt
    EXPECT_EQ(unicode.bytes, "unicode");
  }
  // Another password.
  const std::string other = dir_.Child("other.zip");
  ASSERT_TRUE(RunHostCommand("cd " + ShellQuote(dir_.Child("src")) + " && zip -q -r -P oakwood " +
                             ShellQuote(other) + " users"));
  RecordingSink sink;
  EXPECT_FALSE(quarantine::CopyFromZIPFile(other, "users/A/FILE.EXE", sink));
  EXPECT_NE(sink.bytes, data);
}

// Info-ZIP writes through a pipe with data descriptors: the check byte is then the time's.
TEST_F(CopyFromZipFileTest, ReadsInfoZipStreamedMembers) {
  SKIP_WITHOUT_HOST_TOOL("zip");
  const std::string data = MixedBytes(40000);
  WriteFileBytes(dir_.path() / "in.bin", data);
  const std::string zip = dir_.Child("piped.zip");
  // zip writes to standard output here, and cat makes that output a pipe rather than a file; the
  // member is then asked for in upper case.
  ASSERT_TRUE(RunHostCommand("cd " + ShellQuote(dir_.Child("")) +
                             " && zip -q -P pinewood - in.bin | cat > " + ShellQuote(zip)));
  RecordingSink sink;
  EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, "IN.BIN", sink));
  EXPECT_EQ(sink.bytes, data);
}

// Info-ZIP's -fz writes every member in the zip64 form: the central directory's 32-bit size
// field holds 0xFFFFFFFF and the real size follows in the zip64 extra field.
TEST_F(CopyFromZipFileTest, ReadsInfoZipZip64Members) {
  SKIP_WITHOUT_HOST_TOOL("zip");
  const std::string data = MixedBytes(70000);
  std::filesystem::create_directories(dir_.path() / "src" / "users" / "A");
  WriteFileBytes(dir_.path() / "src" / "users" / "A" / "FILE.EXE", data);
  WriteFileBytes(dir_.path() / "src" / "users" / "note.txt", "note");
  for (const char* level : {"-6", "-0"}) {
    SCOPED_TRACE(level);
    const std::string zip = dir_.Child(std::string("zip64") + level + ".zip");
    // Both a deflated and a stored zip64 archive are read, and the small note member as well as
    // the large one.
    ASSERT_TRUE(RunHostCommand("cd " + ShellQuote(dir_.Child("src")) + " && zip -q -r -fz " +
                               level + " -P pinewood " + ShellQuote(zip) + " users"));
    RecordingSink sink;
    EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, MemberNameOf("C:\\Users\\a\\file.exe"), sink));
    EXPECT_EQ(sink.bytes, data);
    RecordingSink note;
    EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, "users/note.txt", note));
    EXPECT_EQ(note.bytes, "note");
  }
}

}  // namespace

// Zips made by 7-Zip with its ZipCrypto encryption: stored from a folder, and deflated from a
// pipe (sizes and CRC-32 in a data descriptor after the data).
TEST_F(CopyFromZipFileTest, ReadsZipsMadeBy7Zip) {
  SKIP_WITHOUT_HOST_TOOL("7z");
  const std::string data = MixedBytes(60000);
  std::filesystem::create_directories(dir_.path() / "src" / "Users" / "A");
  WriteFileBytes(dir_.path() / "src" / "Users" / "A" / "File.exe", data);
  const std::string stored = dir_.Child("stored.zip");
  // -mx=0 stores without compression, and -mem=ZipCrypto chooses the encryption that the reader
  // handles.
  ASSERT_TRUE(RunHostCommand("cd " + ShellQuote(dir_.Child("src")) +
                             " && 7z a -bd -tzip -mx=0 -mem=ZipCrypto -ppinewood " +
                             ShellQuote(stored) + " Users > /dev/null"));
  RecordingSink fromFolder;
  EXPECT_TRUE(
      quarantine::CopyFromZIPFile(stored, MemberNameOf("C:\\users\\a\\FILE.EXE"), fromFolder));
  EXPECT_EQ(fromFolder.bytes, data);

  const std::string piped = dir_.Child("piped.zip");
  // -si reads the data from standard input and stores it under the name IN.BIN, which is then
  // asked for in lower case.
  ASSERT_TRUE(RunHostCommand("cat " + ShellQuote(dir_.Child("src/Users/A/File.exe")) +
                             " | 7z a -bd -tzip -mem=ZipCrypto -ppinewood -siIN.BIN " +
                             ShellQuote(piped) + " > /dev/null"));
  RecordingSink fromPipe;
  EXPECT_TRUE(quarantine::CopyFromZIPFile(piped, "in.bin", fromPipe));
  EXPECT_EQ(fromPipe.bytes, data);
}
