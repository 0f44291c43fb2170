/*
 * Builds the pieces of a quarantine store with host tools only. WriteZip lays the members out
 * under a work folder and runs zip with the archive password. WriteBup writes the scrambled file
 * streams and a Details stream and packs them with gsf. WriteIndex generates a python3 script that
 * creates the tables and inserts the rows of every IndexedItem. Text reaches the script as hex
 * through PythonText, so quotes, backslashes or non-ASCII characters in paths and names need no
 * escaping. IndependentStoreTest::SetUp skips the test when a tool is missing, then prepares the
 * store and destination folders.
 */
#include "support/independent_store.h"

#include "support/host_tools.h"
#include "support/temp_dir.h"

namespace testing_support {

namespace fs = std::filesystem;

// High nibble first, then low nibble: "A" (0x41) gives "41".
std::string Hex(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// Hex keeps the literal free of quotes and backslashes: "é" gives
// bytes.fromhex('c3a9').decode('utf-8').
std::string PythonText(const std::string& utf8) {
  return "bytes.fromhex('" + Hex(utf8) + "').decode('utf-8')";
}

bool WriteZip(const fs::path& workFolder, const std::string& zipPath,
              const std::vector<StoredFile>& files) {
  // Each member is written at its own relative path under zip-tree. Zip runs from that folder, so
  // it stores the members under those same names.
  const fs::path tree = workFolder / "zip-tree";
  std::string members;
  for (const StoredFile& file : files) {
    const fs::path at = tree / Utf8Path(file.member);
    fs::create_directories(at.parent_path());
    WriteFileBytes(at, file.bytes);
    // Every member is named on the command line, each quoted and led by a space.
    members += " " + ShellQuote(file.member);
  }
  // -q keeps zip quiet, -D leaves out folder entries and -P encrypts with the password. Because of
  // the cd, a relative zipPath is taken inside the tree.
  return RunHostCommand("cd " + ShellQuote(tree.string()) + " && zip -q -D -P " + kArchivePassword +
                        " " + ShellQuote(zipPath) + members);
}

bool WriteBup(const fs::path& workFolder, const std::string& bupPath,
              const std::vector<StoredFile>& files) {
  const fs::path streams = workFolder / "ole-streams";
  fs::create_directories(streams);
  // XORs every byte with 0x6A. Applying it twice gives back the original bytes.
  auto scrambled = [](std::string bytes) {
    for (char& c : bytes) c = static_cast<char>(c ^ 0x6A);
    return bytes;
  };
  // Details is INI-style text with CR LF endings. With two files it reads
  // "[Details]\r\nNumberOfFiles=2\r\n[File_0]\r\nWasAdded=no\r\n[File_1]\r\nWasAdded=...\r\n".
  std::string details = "[Details]\r\nNumberOfFiles=" + std::to_string(files.size()) + "\r\n";
  // Details is the first stream given to gsf. Each name is led by a space that separates it from
  // the previous argument.
  std::string names = " Details";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string stream = "File_" + std::to_string(i);
    details += "[" + stream + "]\r\nWasAdded=" + (files[i].wasAdded ? "yes" : "no") + "\r\n";
    WriteFileBytes(streams / stream, scrambled(files[i].bytes));
    names += " " + stream;
  }
  // Details is written after the loop because it needs one section per file.
  WriteFileBytes(streams / "Details", scrambled(details));
  return RunHostCommand("cd " + ShellQuote(streams.string()) + " && gsf createole " +
                        ShellQuote(bupPath) + names + " >/dev/null");
}

namespace {

// The current layout, written out here rather than taken from the program.
constexpr char kCompleteTables[] =
    "CREATE TABLE BackupItems(guid, creationTime, detectType, detectionName, reScannable, "
    "virusType, submitted, additionalInfo);\n"
    "CREATE TABLE BackupVersions(guid, itemid, scanner, major, minor, creationdate, "
    "additional);\n"
    "CREATE TABLE BackupAttrs(guid, attribute, value);\n"
    "CREATE TABLE BackupFiles(guid, itemIndex, bupOrSql, originalPath, backupFilename, size, "
    "createTime, modifyTime, accessTime, actorProcessName, isCreated, FileAttribute);\n"
    "CREATE TABLE BackupCustomStream(guid STRING, data BINARY, name TEXT);\n"
    "CREATE TABLE BackupRegistry(guid, keyRoot, keyName, valueName, valueType, keyIs64Bit, "
    "wasAdded, registryValue);\n"
    "CREATE INDEX BackupFiles_idx on BackupFiles (guid, itemIndex );\n"
    "CREATE INDEX BackupRegistry_idx on BackupRegistry (guid);\n"
    "CREATE INDEX BackupVersions_idx on BackupVersions (guid,itemid,scanner);\n";

// Used for IndexTables::kFilesOnly: BackupFiles and its index only.
constexpr char kFilesTable[] =
    "CREATE TABLE BackupFiles(guid, itemIndex, bupOrSql, originalPath, backupFilename, size, "
    "createTime, modifyTime, accessTime, actorProcessName, isCreated, FileAttribute);\n"
    "CREATE INDEX BackupFiles_idx on BackupFiles (guid, itemIndex );\n";

// One tuple per file, with itemIndex set to the file's position in the item. size is the length of
// the bytes and isCreated is always 0. FileAttribute is 32, or None (SQL NULL) when
// attributeIsNull is set. The trailing comma of each tuple is valid in a Python list.
std::string FileRows(const IndexedItem& item) {
  std::string rows;
  for (std::size_t i = 0; i < item.files.size(); ++i) {
    const StoredFile& file = item.files[i];
    rows += "  (" + PythonText(item.guid) + ", " + std::to_string(i) + ", " +
            std::to_string(item.bupOrSql) + ", " + PythonText(file.originalPath) + ", " +
            PythonText(item.backupFilename) + ", " + std::to_string(file.bytes.size()) + ", " +
            std::to_string(file.createTime) + ", " + std::to_string(file.modifyTime) + ", " +
            std::to_string(file.accessTime) + ", " + PythonText(file.actorProcessName) + ", 0, " +
            (file.attributeIsNull ? "None" : "32") + "),\n";
  }
  return rows;
}

// reScannable is fixed at 1 and submitted at 0. additionalInfo is a blob holding the guid's bytes,
// not text.
std::string ItemRow(const IndexedItem& item) {
  return "  (" + PythonText(item.guid) + ", " + PythonText(item.creationTime) + ", " +
         std::to_string(item.detectType) + ", " + PythonText(item.detectionName) + ", 1, " +
         std::to_string(item.virusType) + ", 0, bytes.fromhex('" + Hex(item.guid) + "')),\n";
}

// Every version row has the same itemid, scanner, version numbers, date and extra text.
std::string VersionRow(const IndexedItem& item) {
  return "  (" + PythonText(item.guid) + ", 1, 'engine', 1, 2, 1709622489, 'signatures'),\n";
}

// registryValue goes in as a blob through bytes.fromhex, so any bytes are kept.
std::string RegistryRows(const IndexedItem& item) {
  std::string rows;
  for (const IndexedRegistryRow& row : item.registry) {
    rows += "  (" + PythonText(item.guid) + ", " + PythonText(row.keyRoot) + ", " +
            PythonText(row.keyName) + ", " + PythonText(row.valueName) + ", " +
            std::to_string(row.valueType) + ", " + (row.keyIs64Bit ? "1" : "0") + ", " +
            (row.wasAdded ? "1" : "0") + ", bytes.fromhex('" + Hex(row.registryValue) + "')),\n";
  }
  return rows;
}

}  // namespace

// Rows from every item are gathered per table first. Only items with hasVersion get a
// BackupVersions row.
bool WriteIndex(const fs::path& scriptFolder, const std::string& indexPath,
                const std::vector<IndexedItem>& items, IndexTables tables) {
  std::string files;
  std::string itemRows;
  std::string versions;
  std::string registry;
  for (const IndexedItem& item : items) {
    files += FileRows(item);
    itemRows += ItemRow(item);
    if (item.hasVersion) versions += VersionRow(item);
    registry += RegistryRows(item);
  }
  // With kFilesOnly only BackupFiles is created and filled; the other row strings go unused.
  const bool complete = tables == IndexTables::kComplete;
  // executescript runs the CREATE statements, which sit inside a triple-quoted Python string.
  // executemany then inserts the file tuples; an empty list inserts nothing.
  std::string script =
      "import sqlite3, sys\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "db.executescript('''" +
      std::string(complete ? kCompleteTables : kFilesTable) +
      "''')\n"
      "db.executemany('INSERT INTO BackupFiles VALUES (?,?,?,?,?,?,?,?,?,?,?,?)', [\n" +
      files + "])\n";
  if (complete) {
    script += "db.executemany('INSERT INTO BackupItems VALUES (?,?,?,?,?,?,?,?)', [\n" + itemRows +
              "])\n"
              "db.executemany('INSERT INTO BackupVersions VALUES (?,?,?,?,?,?,?)', [\n" +
              versions +
              "])\n"
              "db.executemany('INSERT INTO BackupRegistry VALUES (?,?,?,?,?,?,?,?)', [\n" +
              registry + "])\n";
  }
  // Without the commit the inserted rows would be lost when the script ends.
  script += "db.commit()\n";
  const fs::path scriptPath = scriptFolder / "make_index.py";
  WriteFileBytes(scriptPath, script);
  // The index path reaches the script as sys.argv[1].
  return RunHostCommand("python3 " + ShellQuote(scriptPath.string()) + " " + ShellQuote(indexPath));
}

// The checks come before LogFixture::SetUp, and GTEST_SKIP returns from SetUp. A skipped test
// therefore leaves the log and the folders alone.
void IndependentStoreTest::SetUp() {
  SKIP_WITHOUT_HOST_TOOL("python3");
  SKIP_WITHOUT_HOST_TOOL("zip");
  SKIP_WITHOUT_HOST_TOOL("gsf");
  LogFixture::SetUp();
  std::filesystem::create_directories(store() / "quarantine");
  std::filesystem::create_directories(dest());
}

}  // namespace testing_support
