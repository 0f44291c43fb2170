// Writes a quarantine index "Quarantine.db" as the host product does, in its
// current layout or in one of the older ones, so that tests and the sample
// store tool can fill a quarantine folder with rows of their choice. It talks
// to SQLite directly, not through the store's own access layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace sample_store {

enum class IndexLayout {
  kCurrent,
  // BackupFiles with guid, itemIndex, bupOrSql, originalPath, backupFilename
  // only; BackupItems without additionalInfo.
  kFiveFileColumns,
  // BackupFiles up to isCreated (with actorProcessName, without
  // FileAttribute); BackupItems without additionalInfo.
  kNoFileAttribute,
  // The current BackupFiles; BackupItems without additionalInfo.
  kNoItemInfo,
};

// "current", "five-file-columns", "no-file-attribute", "no-item-info".
std::string_view IndexLayoutName(IndexLayout layout);
std::optional<IndexLayout> ParseIndexLayout(std::string_view name);
inline constexpr IndexLayout kAllIndexLayouts[] = {
    IndexLayout::kCurrent, IndexLayout::kFiveFileColumns, IndexLayout::kNoFileAttribute,
    IndexLayout::kNoItemInfo};

// One row of each table. Columns that the layout lacks are not written.
struct ItemRow {
  std::string guid;  // the 36-character index form
  std::string creationTime = "2021-03-04 05:06:07";
  std::int64_t detectType = 1;
  std::string detectionName = "Sample.Detection";
  std::int64_t reScannable = 0;
  std::int64_t virusType = 2;
  std::optional<std::string> additionalInfo;  // a blob; null when none
};

struct FileRow {
  std::string guid;
  std::int64_t itemIndex = 0;
  std::int64_t bupOrSql = 1;  // 1 archived backup, 2 legacy backup file
  std::string originalPath;
  std::string backupFilename;
  std::int64_t size = 0;
  std::int64_t createTime = 0;
  std::int64_t modifyTime = 0;
  std::int64_t accessTime = 0;
  std::string actorProcessName;
  std::int64_t isCreated = 0;
  std::int64_t fileAttribute = 32;
};

struct RegistryRow {
  std::string guid;
  std::string keyRoot = "HKLM";
  std::string keyName;
  std::string valueName;  // empty for a key
  std::int64_t valueType = 1;
  std::int64_t keyIs64Bit = 0;
  std::int64_t wasAdded = 0;
  // REG_DWORD, REG_DWORD_BIG_ENDIAN and REG_QWORD hold integers, the rest text.
  std::variant<std::int64_t, std::string> registryValue = std::string();
};

struct CustomStreamRow {
  std::string guid;
  std::string data;
  std::string name;
};

struct VersionRow {
  std::string guid;
  std::int64_t itemid = 1;
  std::int64_t scanner = 0;
  std::int64_t major = 1;
  std::int64_t minor = 0;
  std::int64_t creationdate = 0;
  std::string additional;
};

class SampleIndex {
 public:
  // Creates `folder` (and its parents) and a new "Quarantine.db" in it with
  // the tables of `layout`. Null, with `error` set, when that fails or the
  // file already exists.
  static std::unique_ptr<SampleIndex> Create(const std::string& folder, IndexLayout layout,
                                             std::string* error = nullptr);
  ~SampleIndex();
  SampleIndex(const SampleIndex&) = delete;
  SampleIndex& operator=(const SampleIndex&) = delete;

  bool AddItem(const ItemRow& row);
  bool AddFile(const FileRow& row);
  bool AddRegistry(const RegistryRow& row);
  bool AddCustomStream(const CustomStreamRow& row);
  bool AddVersion(const VersionRow& row);
  // Any other statement (no parameters).
  bool Execute(const std::string& sql);

  const std::string& folder() const { return folder_; }
  const std::string& path() const { return path_; }
  IndexLayout layout() const { return layout_; }
  // SQLite's message for the last failure.
  const std::string& lastError() const { return lastError_; }

 private:
  SampleIndex(std::string folder, std::string path, IndexLayout layout, sqlite3* db);
  struct Value;
  bool Insert(const std::string& table, const std::vector<std::string>& columns,
              const std::vector<Value>& values);

  std::string folder_;
  std::string path_;
  IndexLayout layout_;
  sqlite3* db_;
  std::string lastError_;
};

}  // namespace sample_store
