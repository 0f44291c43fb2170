// Reading the item tables of the index for every listed item at once. Each
// identifier's parts get exactly the rows, in exactly the order, that the
// table's per-item statement gives for it, while the table is read a bounded
// number of times whatever the number of items.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "quarantine/store/item_parts.h"
#include "quarantine/store/quar_item.h"
#include "quarantine/store/sql_interface.h"

namespace quarantine {

// The parts of an identifier among the listed items: items that share an
// identifier bind the same text and get the same rows.
struct SharedParts {
  QuarItemId id;
  ItemParts parts;
  std::size_t itemsLeft = 0;  // listed items that have not taken their share yet
};

// The distinct identifiers of the listed items with their parts. The parts lie
// in the order in which the items first name them: a host writes an item's
// rows of every table together, so walks of the tables in storage order meet
// the parts in about that order too.
class PartsById {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit PartsById(const std::vector<std::unique_ptr<QuarItem>>& items);

  // The position in all() of the parts of `id`; kNone when no listed item has
  // it. Identifiers asked for in ascending order (as rows read through an
  // index on guid come) are found without a search.
  std::size_t Find(const QuarItemId& id);

  // The parts of the n-th listed item.
  SharedParts& OfItem(std::size_t n) { return parts_[partOfItem_[n]]; }

  std::vector<SharedParts>& all() { return parts_; }
  bool empty() const { return parts_.empty(); }

 private:
  std::vector<SharedParts> parts_;
  // Each identifier with its position in parts_, in identifier order (which is
  // also the order of their index texts).
  std::vector<std::pair<QuarItemId, std::size_t>> sorted_;
  std::vector<std::size_t> partOfItem_;
  std::size_t cursor_ = 0;  // in sorted_
};

// Reads `table` into the parts of every identifier of `byId`. Throws
// std::bad_alloc when memory runs out.
void ReadTableForAll(ISQLInterface& connection, ItemTable table, PartsById& byId);

}  // namespace quarantine
