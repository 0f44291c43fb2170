#include "quarantine/store/listing_tables.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "quarantine/store/row_order.h"
#include "quarantine/store/row_stream.h"

namespace quarantine {
namespace {

bool IdLess(const QuarItemId& a, const QuarItemId& b) {
  return std::tie(a.data1, a.data2, a.data3, a.data4) <
         std::tie(b.data1, b.data2, b.data3, b.data4);
}

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }

// The identifier whose index text is exactly `value`. A per-item statement
// compares its bound text with the column by type and binary collation, so
// only a text column with that very text matches; never a number, a blob, or
// the text in other letter case.
std::optional<QuarItemId> IdOfIndexText(const SqlValue& value) {
  if (value.kind() != SqlValue::Kind::WideText) return std::nullopt;
  const std::u16string& text = value.Wide();
  if (text.size() != 36) return std::nullopt;
  char narrow[36];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != u'-' : !IsHexDigit(text[i])) return std::nullopt;
    narrow[i] = static_cast<char>(text[i]);
  }
  return ParseItemId(std::string_view(narrow, sizeof narrow));
}

enum class Pass { kRead, kFailed };

Pass RunPass(ISQLInterface& connection, RowStream& query) {
  const bool ran = connection.Execute(query);
  if (query.outOfMemory()) throw std::bad_alloc();
  return ran ? Pass::kRead : Pass::kFailed;
}

// One pass over the table in `order`, each row given to its identifier as it
// comes: for a table whose per-item statement scans it in rowid order.
Pass ReadInOneOrder(ISQLInterface& connection, ItemTable table, std::string_view order,
                    PartsById& byId) {
  RowStream rows(WholeTableStatement(PerItemStatement(table), "guid", order),
                 [&byId, table](SqlRow& row) {
                   const auto id = IdOfIndexText(row.back());
                   const std::size_t part = id ? byId.Find(*id) : PartsById::kNone;
                   if (part != PartsById::kNone) byId.all()[part].parts.AddRow(table, row);
                 });
  return RunPass(connection, rows);
}

// Where a row of the table goes: whose it is (a position in PartsById::all())
// and at which position its per-item statement returns it.
struct RowPlace {
  std::int64_t rowid;
  std::size_t part;
  std::size_t position;
};

// For a table whose per-item statement searches an index: the positions come
// from a walk of the index alone in `order`, the rows from a walk of the table
// in rowid order, so that no row is looked up out of storage order.
Pass ReadInIndexOrder(ISQLInterface& connection, ItemTable table, std::string_view order,
                      PartsById& byId) {
  const std::string_view perItem = PerItemStatement(table);
  std::vector<std::size_t> rowsSeen(byId.all().size(), 0);
  std::vector<RowPlace> places;
  RowStream positions("SELECT guid, rowid FROM " + std::string(PerItemTable(perItem)) +
                          " ORDER BY " + std::string(order) + ";",
                      [&byId, &places, &rowsSeen, table](SqlRow& row) {
                        const auto id = IdOfIndexText(row.at(0));
                        const std::size_t part = id ? byId.Find(*id) : PartsById::kNone;
                        if (part == PartsById::kNone) return;
                        const std::size_t position = rowsSeen[part]++;
                        if (ItemParts::UsesRow(table, position)) {
                          places.push_back({row.at(1).Int64(), part, position});
                        }
                      });
  if (const Pass pass = RunPass(connection, positions); pass != Pass::kRead) return pass;

  std::vector<SharedParts>& all = byId.all();
  for (std::size_t part = 0; part < all.size(); ++part) {
    all[part].parts.ExpectRows(table, rowsSeen[part]);
  }
  std::sort(places.begin(), places.end(),
            [](const RowPlace& a, const RowPlace& b) { return a.rowid < b.rowid; });
  std::size_t next = 0;
  RowStream rows(WholeTableStatement(perItem, "rowid", "rowid"),
                 [&places, &next, &all, table](SqlRow& row) {
                   const std::int64_t rowid = row.back().Int64();
                   while (next < places.size() && places[next].rowid < rowid) ++next;
                   if (next == places.size() || places[next].rowid != rowid) return;
                   const RowPlace& place = places[next++];
                   all[place.part].parts.PlaceRow(table, row, place.position);
                 });
  return RunPass(connection, rows);
}

void ReadEachItem(ISQLInterface& connection, ItemTable table, SharedParts& shared) {
  shared.parts.ResetTable(table);
  ReadItemRows(connection, table, FormatItemId(shared.id), shared.parts);
}

}  // namespace

PartsById::PartsById(const std::vector<std::unique_ptr<QuarItem>>& items) {
  std::vector<std::pair<QuarItemId, std::size_t>> byId;  // with the item's number
  byId.reserve(items.size());
  for (std::size_t n = 0; n < items.size(); ++n) byId.emplace_back(items[n]->id, n);
  std::sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) {
    return IdLess(a.first, b.first) || (a.first == b.first && a.second < b.second);
  });
  // The first item that names each identifier, for every item.
  std::vector<std::size_t> firstNaming(items.size());
  for (std::size_t at = 0; at < byId.size(); ++at) {
    const bool first = at == 0 || !(byId[at - 1].first == byId[at].first);
    firstNaming[byId[at].second] = first ? byId[at].second : firstNaming[byId[at - 1].second];
  }
  partOfItem_.resize(items.size());
  for (std::size_t n = 0; n < items.size(); ++n) {
    if (firstNaming[n] == n) {
      partOfItem_[n] = parts_.size();
      parts_.push_back(SharedParts{items[n]->id, {}, 0});
    } else {
      partOfItem_[n] = partOfItem_[firstNaming[n]];
    }
    ++parts_[partOfItem_[n]].itemsLeft;
  }
  sorted_.reserve(parts_.size());
  for (std::size_t at = 0; at < byId.size(); ++at) {
    if (at == 0 || !(byId[at - 1].first == byId[at].first)) {
      sorted_.emplace_back(byId[at].first, partOfItem_[byId[at].second]);
    }
  }
}

std::size_t PartsById::Find(const QuarItemId& id) {
  for (std::size_t at = cursor_; at < sorted_.size() && at < cursor_ + 2; ++at) {
    if (sorted_[at].first == id) return sorted_[cursor_ = at].second;
  }
  const auto found = std::lower_bound(
      sorted_.begin(), sorted_.end(), id,
      [](const auto& entry, const QuarItemId& key) { return IdLess(entry.first, key); });
  if (found == sorted_.end() || !(found->first == id)) return kNone;
  cursor_ = static_cast<std::size_t>(found - sorted_.begin());
  return found->second;
}

void ReadTableForAll(ISQLInterface& connection, ItemTable table, PartsById& byId) {
  Pass pass = Pass::kFailed;
  if (const auto order = PerItemRowOrder(connection, PerItemStatement(table))) {
    pass = *order == "rowid" ? ReadInOneOrder(connection, table, *order, byId)
                             : ReadInIndexOrder(connection, table, *order, byId);
  }
  if (pass == Pass::kRead) {
    // A row that the index names but the table walk did not give (a damaged
    // file) leaves its item to its own statement.
    for (SharedParts& shared : byId.all()) {
      if (!shared.parts.AllRowsPlaced(table)) ReadEachItem(connection, table, shared);
    }
    return;
  }
  // No order, a statement that does not prepare on this index, or a pass
  // that stopped part way: each item's own statement decides. A damaged row
  // stops a walk of the whole table but only the statements that reach it.
  for (SharedParts& shared : byId.all()) ReadEachItem(connection, table, shared);
}

}  // namespace quarantine
