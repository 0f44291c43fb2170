// A quarantine store made entirely by independent tools: the index by python3's sqlite3 module,
// archived backups by Info-ZIP's zip, legacy backups by gsf from streams scrambled here. Nothing
// of the program's own code takes part, so that what the program reads back is checked against
// what the tools wrote. Every tool runs on the host (skip the tests where one is missing).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace testing_support {

// The password of every archived backup.
inline constexpr char kArchivePassword[] = "pinewood";

// One quarantined file and where it comes back.
struct StoredFile {
  std::string originalPath;
  std::string member;  // as the zip holds it; empty for a legacy file
  std::string bytes;
  std::string restoredAs;  // empty: not restored
  bool wasAdded = false;   // legacy: the detection added it, there is nothing to restore
  // The index's columns for the file.
  std::int64_t createTime = 132000000000000000;
  std::int64_t modifyTime = 132000000000000001;
  std::int64_t accessTime = 132000000000000002;
  std::string actorProcessName = "C:\\Windows\\explorer.exe";
  bool attributeIsNull = false;  // FileAttribute NULL instead of 32
};

// `text` as lower-case hexadecimal digits, two per byte.
std::string Hex(const std::string& text);

// A python3 expression for the UTF-8 text `utf8`, whatever bytes it holds.
std::string PythonText(const std::string& utf8);

// Info-ZIP's zip at `zipPath`, every member encrypted with kArchivePassword, no folder entries.
// The members are first written below `workFolder`.
bool WriteZip(const std::filesystem::path& workFolder, const std::string& zipPath,
              const std::vector<StoredFile>& files);

// gsf's compound file at `bupPath`: the "Details" stream and one "File_<n>" stream per file, each
// byte scrambled with 0x6A. The streams are first written below `workFolder`.
bool WriteBup(const std::filesystem::path& workFolder, const std::string& bupPath,
              const std::vector<StoredFile>& files);

// One BackupRegistry row.
struct IndexedRegistryRow {
  std::string keyRoot;
  std::string keyName;
  std::string valueName;  // empty: the row stands for the key itself
  int valueType = 1;
  bool keyIs64Bit = false;
  bool wasAdded = false;
  std::string registryValue;
};

// One item of the index: its BackupItems row, its version row, its files and registry rows.
struct IndexedItem {
  std::string guid;
  int bupOrSql = 1;  // 1: archived (zip), 2: legacy (compound file)
  std::string backupFilename;
  std::vector<StoredFile> files{};
  std::vector<IndexedRegistryRow> registry{};
  std::string creationTime = "2024-03-05 07:08:09";
  int detectType = 1;
  std::string detectionName = "Trojan:Win32/Sample";
  int virusType = 4;
  bool hasVersion = true;  // a BackupVersions row
};

enum class IndexTables {
  kFilesOnly,  // the BackupFiles table and its index alone
  kComplete,   // every table and index of the current layout
};

// Writes the index at `indexPath` with python3's sqlite3 module; the script is kept in
// `scriptFolder`. With kFilesOnly only the items' file rows are written.
bool WriteIndex(const std::filesystem::path& scriptFolder, const std::string& indexPath,
                const std::vector<IndexedItem>& items, IndexTables tables);

// A test on such a store: skipped where a tool is missing, with a store folder (holding its
// "quarantine" subfolder) and a destination folder for what is restored, both in a folder of its
// own.
class IndependentStoreTest : public LogFixture {
 protected:
  void SetUp() override;

  std::filesystem::path store() const { return dir_.path() / "store"; }
  std::filesystem::path dest() const { return dir_.path() / "dest"; }
  std::string IndexPath() const { return (store() / "Quarantine.db").string(); }

  TempDir dir_;
};

}  // namespace testing_support
