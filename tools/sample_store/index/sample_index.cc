/*
 * Creates a fresh SQLite quarantine index with the tables of one layout and inserts rows into it
 * through prepared statements. Create resolves and makes the folder, refuses an existing
 * Quarantine.db, opens it and runs SchemaFor's statements; the Add methods then map each row
 * struct to Value items and hand them to Insert, which binds them by position. Older layouts use
 * leading prefixes of the current column lists, so the Add methods trim their values to the
 * layout's count and absent columns are never named. Failures leave SQLite's message in
 * lastError_.
 */
#include "sample_store/index/sample_index.h"

#include <sqlite3.h>

#include <utility>

#include "platform/directory_tree.h"
#include "platform/file.h"
#include "platform/locations.h"

namespace sample_store {
namespace {

struct LayoutText {
  IndexLayout layout;
  std::string_view name;
};
// Lookup table for IndexLayoutName and ParseIndexLayout; names match exactly, with no case
// folding.
constexpr LayoutText kLayoutNames[] = {
    {IndexLayout::kCurrent, "current"},
    {IndexLayout::kFiveFileColumns, "five-file-columns"},
    {IndexLayout::kNoFileAttribute, "no-file-attribute"},
    {IndexLayout::kNoItemInfo, "no-item-info"},
};

// Column orders are fixed, because each older layout keeps a leading prefix of these lists.
const std::vector<std::string> kItemColumns = {"guid",          "creationTime",  "detectType",
                                               "detectionName", "reScannable",   "virusType",
                                               "submitted",     "additionalInfo"};
const std::vector<std::string> kFileColumns = {
    "guid",      "itemIndex",    "bupOrSql",   "originalPath", "backupFilename",
    "size",      "createTime",   "modifyTime", "accessTime",   "actorProcessName",
    "isCreated", "FileAttribute"};

// Only the current layout has additionalInfo, the eighth and last item column.
std::size_t ItemColumnCount(IndexLayout layout) { return layout == IndexLayout::kCurrent ? 8 : 7; }

// Prefix lengths of kFileColumns: 5 ends at backupFilename, 11 at isCreated, 12 includes
// FileAttribute.
std::size_t FileColumnCount(IndexLayout layout) {
  switch (layout) {
    case IndexLayout::kFiveFileColumns:
      return 5;
    case IndexLayout::kNoFileAttribute:
      return 11;
    default:
      return 12;
  }
}

// Joins the first `count` names with commas, so ColumnList({"a", "b", "c"}, 2) gives "a, b".
std::string ColumnList(const std::vector<std::string>& columns, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += ", ";
    text += columns[i];
  }
  return text;
}

// The host product's CREATE statements for each layout.
std::vector<std::string> SchemaFor(IndexLayout layout) {
  // Only the item and file tables vary by layout; columns carry no types except in
  // BackupCustomStream.
  return {
      "CREATE TABLE BackupItems(" + ColumnList(kItemColumns, ItemColumnCount(layout)) + ");",
      "CREATE TABLE BackupVersions(guid, itemid, scanner, major, minor, "
      "creationdate, additional);",
      "CREATE TABLE BackupAttrs(guid, attribute, value);",
      "CREATE TABLE BackupFiles(" + ColumnList(kFileColumns, FileColumnCount(layout)) + ");",
      "CREATE TABLE BackupCustomStream(guid STRING, data BINARY, name TEXT);",
      "CREATE TABLE BackupRegistry(guid, keyRoot, keyName, valueName, "
      "valueType, keyIs64Bit, wasAdded, registryValue);",
      "CREATE INDEX BackupFiles_idx on BackupFiles (guid, itemIndex );",
      "CREATE INDEX BackupRegistry_idx on BackupRegistry (guid);",
      "CREATE INDEX BackupVersions_idx on BackupVersions "
      "(guid,itemid,scanner);",
  };
}

}  // namespace

struct SampleIndex::Value {
  // Selects the bind call Insert makes: integer uses `integer`, text and blob use `bytes`, null
  // uses neither.
  enum Kind { kInteger, kText, kBlob, kNull } kind;
  std::int64_t integer = 0;
  std::string bytes;

  static Value Integer(std::int64_t v) { return {kInteger, v, {}}; }
  static Value Text(std::string v) { return {kText, 0, std::move(v)}; }
  static Value Blob(std::string v) { return {kBlob, 0, std::move(v)}; }
  static Value Null() { return {kNull, 0, {}}; }
};

std::string_view IndexLayoutName(IndexLayout layout) {
  for (const auto& entry : kLayoutNames) {
    if (entry.layout == layout) return entry.name;
  }
  // An empty view for a value missing from kLayoutNames.
  return {};
}

std::optional<IndexLayout> ParseIndexLayout(std::string_view name) {
  for (const auto& entry : kLayoutNames) {
    if (entry.name == name) return entry.layout;
  }
  return std::nullopt;
}

SampleIndex::SampleIndex(std::string folder, std::string path, IndexLayout layout, sqlite3* db)
    : folder_(std::move(folder)), path_(std::move(path)), layout_(layout), db_(db) {}

SampleIndex::~SampleIndex() { sqlite3_close(db_); }

std::unique_ptr<SampleIndex> SampleIndex::Create(const std::string& folder, IndexLayout layout,
                                                 std::string* error) {
  // Sets *error when given and yields nullptr, which converts to an empty unique_ptr.
  auto fail = [error](std::string message) {
    if (error != nullptr) *error = std::move(message);
    return nullptr;
  };
  std::string full;
  if (platform::FullPathName(folder, full) != platform::kErrorSuccess) {
    return fail("cannot make an absolute path of " + folder);
  }
  // The tree is made from the absolute form, while the database path below joins `folder` as
  // given.
  const platform::Win32Error made = platform::CreateDirectoryTree(full);
  if (made != platform::kErrorSuccess && made != platform::kErrorAlreadyExists) {
    return fail("cannot create " + full + ": error " + std::to_string(made));
  }
  const std::string path = platform::JoinHostPath(folder, "Quarantine.db");
  platform::PathInfo info;
  // Any existing file at the path stops creation, so an existing index is never written over.
  if (platform::GetPathInfo(path, info) == platform::kErrorSuccess) {
    return fail(path + " already exists");
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails; its message is read before the handle
    // is closed, and a null handle means none could be allocated.
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return fail("cannot open " + path + ": " + message);
  }
  // From here the unique_ptr owns db, so a failing schema statement closes the connection through
  // the destructor.
  std::unique_ptr<SampleIndex> index(new SampleIndex(folder, path, layout, db));
  for (const std::string& statement : SchemaFor(layout)) {
    if (!index->Execute(statement)) return fail(index->lastError());
  }
  return index;
}

bool SampleIndex::Execute(const std::string& sql) {
  char* message = nullptr;
  // sqlite3_exec allocates its message with SQLite's allocator, hence sqlite3_free; with no
  // message the connection's last error text is used.
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) {
    return true;
  }
  lastError_ = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return false;
}

bool SampleIndex::Insert(const std::string& table, const std::vector<std::string>& columns,
                         const std::vector<Value>& values) {
  // For table T and columns a, b this builds "INSERT INTO T(a, b) VALUES (?, ?);"; values are
  // matched by position and must number at least as many as the columns.
  std::string sql =
      "INSERT INTO " + table + "(" + ColumnList(columns, columns.size()) + ") VALUES (";
  for (std::size_t i = 0; i < columns.size(); ++i) sql += i ? ", ?" : "?";
  sql += ");";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    lastError_ = sqlite3_errmsg(db_);
    return false;
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int index = static_cast<int>(i + 1);
    const Value& value = values[i];
    switch (value.kind) {
      case Value::kInteger:
        sqlite3_bind_int64(statement, index, value.integer);
        break;
      case Value::kText:
        // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns.
        sqlite3_bind_text(statement, index, value.bytes.data(),
                          static_cast<int>(value.bytes.size()), SQLITE_TRANSIENT);
        break;
      case Value::kBlob:
        sqlite3_bind_blob(statement, index, value.bytes.data(),
                          static_cast<int>(value.bytes.size()), SQLITE_TRANSIENT);
        break;
      case Value::kNull:
        sqlite3_bind_null(statement, index);
        break;
    }
  }
  // An INSERT yields no rows, so success is SQLITE_DONE; the statement is finalized on both
  // outcomes.
  const bool done = sqlite3_step(statement) == SQLITE_DONE;
  if (!done) lastError_ = sqlite3_errmsg(db_);
  sqlite3_finalize(statement);
  return done;
}

bool SampleIndex::AddItem(const ItemRow& row) {
  // Values follow kItemColumns order; submitted is always 0 and a missing additionalInfo binds
  // NULL.
  std::vector<Value> values = {
      Value::Text(row.guid),
      Value::Text(row.creationTime),
      Value::Integer(row.detectType),
      Value::Text(row.detectionName),
      Value::Integer(row.reScannable),
      Value::Integer(row.virusType),
      Value::Integer(0),  // submitted
      row.additionalInfo ? Value::Blob(*row.additionalInfo) : Value::Null()};
  const std::size_t count = ItemColumnCount(layout_);
  // count never exceeds the eight values built, so resize only drops trailing ones, here
  // additionalInfo for older layouts.
  values.resize(count);
  return Insert("BackupItems",
                std::vector<std::string>(kItemColumns.begin(), kItemColumns.begin() + count),
                values);
}

bool SampleIndex::AddFile(const FileRow& row) {
  std::vector<Value> values = {Value::Text(row.guid),           Value::Integer(row.itemIndex),
                               Value::Integer(row.bupOrSql),    Value::Text(row.originalPath),
                               Value::Text(row.backupFilename), Value::Integer(row.size),
                               Value::Integer(row.createTime),  Value::Integer(row.modifyTime),
                               Value::Integer(row.accessTime),  Value::Text(row.actorProcessName),
                               Value::Integer(row.isCreated),   Value::Integer(row.fileAttribute)};
  const std::size_t count = FileColumnCount(layout_);
  // For kFiveFileColumns this keeps guid through backupFilename and drops the seven values after
  // them.
  values.resize(count);
  return Insert("BackupFiles",
                std::vector<std::string>(kFileColumns.begin(), kFileColumns.begin() + count),
                values);
}

bool SampleIndex::AddRegistry(const RegistryRow& row) {
  // The variant's alternative picks the binding: an integer becomes an SQL integer, a string
  // becomes text.
  const Value registryValue = std::holds_alternative<std::int64_t>(row.registryValue)
                                  ? Value::Integer(std::get<std::int64_t>(row.registryValue))
                                  : Value::Text(std::get<std::string>(row.registryValue));
  return Insert("BackupRegistry",
                {"guid", "keyRoot", "keyName", "valueName", "valueType", "keyIs64Bit", "wasAdded",
                 "registryValue"},
                {Value::Text(row.guid), Value::Text(row.keyRoot), Value::Text(row.keyName),
                 Value::Text(row.valueName), Value::Integer(row.valueType),
                 Value::Integer(row.keyIs64Bit), Value::Integer(row.wasAdded), registryValue});
}

bool SampleIndex::AddCustomStream(const CustomStreamRow& row) {
  // data is bound as a blob, so embedded zero bytes are kept.
  return Insert("BackupCustomStream", {"guid", "data", "name"},
                {Value::Text(row.guid), Value::Blob(row.data), Value::Text(row.name)});
}

bool SampleIndex::AddVersion(const VersionRow& row) {
  return Insert("BackupVersions",
                {"guid", "itemid", "scanner", "major", "minor", "creationdate", "additional"},
                {Value::Text(row.guid), Value::Integer(row.itemid), Value::Integer(row.scanner),
                 Value::Integer(row.major), Value::Integer(row.minor),
                 Value::Integer(row.creationdate), Value::Text(row.additional)});
}

}  // namespace sample_store
