/*
 * Turns a pulled answer into an immutable, tidied snapshot and derives changed snapshots from it.
 * Text passes the size check and the parser in parseMenteeSnapshot, then normalizeMenteeSnapshot
 * cleans the lists and drops statistics rows and screenshots without a trade. The patch functions
 * copy the map of shared pointers, put new lists under the keys they change and build a new
 * snapshot, so holders of the old pointer keep seeing the old rows. Building one gathers the sheet
 * ids again, and withTradeChange relies on them to decide which trades it takes.
 */
#include "domain/mentoring/mentee_snapshot.h"

#include <algorithm>
#include <array>

namespace vp::mentoring {

namespace {

// Keys named here are tidied into arrays of objects; the others, apart from `profile`, pass
// through as they came. The 14 has to follow the names when one is added.
constexpr std::array<std::string_view, 14> kMenteeSnapshotLists = {
    "sheets",          "trades",           "trade_fills",         "trade_stats_data", "template_columns",
    "trade_images",    "setups",           "setup_images",        "research_studies", "research_entries",
    "trade_comments",  "shared_trade_sheets", "shared_setups",    "shared_studies"};

// A static value, so that at() can return a reference that outlives the call even when there is no
// part to point at.
const Json& menteeSnapshotNull() {
  static const Json kNull;
  return kNull;
}
const Json& menteeSnapshotEmptyList() {
  static const Json kEmpty = Json::array();
  return kEmpty;
}

// An object's `data`: kept when an object, decoded when the JSON text of one, else empty.
void menteeSnapshotTidyData(Json& row) {
  const auto it = row.find("data");
  // A row with no `data`, or a null one, is left as it is: no empty object is put in.
  if (it == row.end() || it->is_null() || it->is_object()) return;
  if (it->is_string()) {
    *it = parseJsonObject(it->get_ref<const std::string&>());
    return;
  }
  *it = Json::object();
}

// Objects only, without deleted rows (but for sheets), with their `data` tidied.
Json menteeSnapshotTidyList(std::string_view key, Json value) {
  // A list key holding null, a text or an object becomes an empty list, so later steps can walk it
  // as an array.
  if (!value.is_array()) return Json::array();
  const bool keepDeleted = key == "sheets";
  const bool hasData = key == "trades" || key == "research_entries";
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(value.size());
  // The rows are moved out of `value`, which this function owns, so a long list is not copied row
  // by row.
  for (Json& row : value.get_ref<Json::array_t&>()) {
    if (!row.is_object()) continue;
    if (!keepDeleted && rowHasValue(row, "deleted_at")) continue;
    if (hasData) menteeSnapshotTidyData(row);
    out.push_back(std::move(row));
  }
  return out;
}

std::set<std::string> menteeSnapshotTradeIds(const Json& trades) {
  std::set<std::string> ids;
  for (const Json& t : trades) ids.insert(rowText(t, "id"));
  return ids;
}

// Rows of `list` whose trade_id is one of `tradeIds`.
Json menteeSnapshotOfTrades(const Json& list, const std::set<std::string>& tradeIds) {
  Json out = Json::array();
  for (const Json& row : list)
    if (tradeIds.count(rowText(row, "trade_id"))) out.push_back(row);
  return out;
}

// Asked before filtering: when each row has its trade, normalizeMenteeSnapshot keeps the list it
// has and copies nothing.
bool menteeSnapshotAllOfTrades(const Json& list, const std::set<std::string>& tradeIds) {
  return std::all_of(list.begin(), list.end(),
                     [&](const Json& row) { return tradeIds.count(rowText(row, "trade_id")) > 0; });
}

}  // namespace

bool rowHasValue(const Json& row, std::string_view key) {
  if (!row.is_object()) return false;
  const auto it = row.find(key);
  return it != row.end() && !it->is_null();
}

// A number is not text here: an `id` of 7 reads as empty, just like a missing one, so matching by
// id works for text ids only.
std::string rowText(const Json& row, std::string_view key) {
  if (!row.is_object()) return {};
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Deleted sheets stay in `sheets`, so their ids are gathered too. The const operator[] needs a key
// that exists, hence the rowHasValue test in front of it.
MenteeSnapshot::MenteeSnapshot(Parts parts) : _parts(std::move(parts)) {
  for (const Json& sheet : list("sheets"))
    if (rowHasValue(sheet, "id") && sheet["id"].is_string()) _sheetIds.insert(sheet["id"].get<std::string>());
}

// A key held with a null pointer reads like a missing one. The reference may point into this
// snapshot, so keep the snapshot alive while using it.
const Json& MenteeSnapshot::at(std::string_view key) const {
  const auto it = _parts.find(key);
  return it == _parts.end() || !it->second ? menteeSnapshotNull() : *it->second;
}

const Json& MenteeSnapshot::list(std::string_view key) const {
  const Json& v = at(key);
  return v.is_array() ? v : menteeSnapshotEmptyList();
}

Json MenteeSnapshot::toJson() const {
  Json out = Json::object();
  for (const auto& [key, part] : _parts) out[key] = part ? *part : Json();
  return out;
}

std::shared_ptr<const void> MenteeSnapshot::derived() const {
  // The lock covers the pointer only. The caller leaves with its own share of the value, which
  // stays alive if setDerived replaces it meanwhile.
  std::lock_guard lock(_derivedLock);
  return _derived;
}

void MenteeSnapshot::setDerived(std::shared_ptr<const void> value) const {
  std::lock_guard lock(_derivedLock);
  _derived = std::move(value);
}

bool isMenteeSnapshotListKey(std::string_view key) {
  return std::find(kMenteeSnapshotLists.begin(), kMenteeSnapshotLists.end(), key) != kMenteeSnapshotLists.end();
}

MenteeSnapshotPtr normalizeMenteeSnapshot(Json raw) {
  if (!raw.is_object())
    throw MenteeSnapshotError(std::string("mentor_pull answered ") + raw.type_name() + ", not an object");
  MenteeSnapshot::Parts parts;
  for (auto& [key, value] : raw.items()) {
    if (isMenteeSnapshotListKey(key)) {
      parts[key] = std::make_shared<const Json>(menteeSnapshotTidyList(key, std::move(value)));
    } else if (key == "profile") {
      // A profile of another type becomes an empty object, so a lookup in it finds no member.
      parts[key] = std::make_shared<const Json>(value.is_object() ? std::move(value) : Json::object());
    } else {
      parts[key] = std::make_shared<const Json>(std::move(value));
    }
  }
  // Statistics rows and screenshots go with their trades.
  const auto trades = parts.find("trades");
  // This has to follow the loop, because the set must hold only trades left after the deleted ones
  // were dropped. An answer without `trades` gives an empty set, and both lists below end up
  // empty.
  const std::set<std::string> tradeIds =
      trades == parts.end() ? std::set<std::string>{} : menteeSnapshotTradeIds(*trades->second);
  for (const char* key : {"trade_stats_data", "trade_images"}) {
    const auto it = parts.find(key);
    if (it != parts.end() && !menteeSnapshotAllOfTrades(*it->second, tradeIds))
      it->second = std::make_shared<const Json>(menteeSnapshotOfTrades(*it->second, tradeIds));
  }
  return std::make_shared<const MenteeSnapshot>(std::move(parts));
}

MenteeSnapshotPtr parseMenteeSnapshot(std::string_view text, size_t maxBytes) {
  if (text.size() > maxBytes)
    throw MenteeSnapshotError("mentor_pull answered " + std::to_string(text.size()) + " bytes, more than the " +
                              std::to_string(maxBytes) + " a snapshot may hold");
  // The last argument turns parser exceptions off: malformed text yields a discarded value, which
  // the next line turns into this module's own error.
  Json raw = Json::parse(text.begin(), text.end(), nullptr, false);
  if (raw.is_discarded()) throw MenteeSnapshotError("mentor_pull answered text that is not JSON");
  return normalizeMenteeSnapshot(std::move(raw));
}

MenteeSnapshotPtr withSharedRow(const MenteeSnapshotPtr& snapshot, const std::string& table, const Json& row) {
  if (!snapshot || !row.is_object()) return snapshot;
  const Json& old = snapshot->list(table);
  const Json id = row.contains("id") ? row["id"] : Json();
  // Ids are compared as JSON values, so the text "7" and the number 7 are different rows. A share
  // that arrives twice is appended once.
  const bool known = std::any_of(old.begin(), old.end(), [&](const Json& r) { return r.is_object() && r.contains("id") && r["id"] == id; });
  if (known) return snapshot;
  Json next = old;
  next.push_back(row);
  MenteeSnapshot::Parts parts = snapshot->parts();
  parts[table] = std::make_shared<const Json>(std::move(next));
  return std::make_shared<const MenteeSnapshot>(std::move(parts));
}

namespace {

// The list under `key` without the rows whose `field` is in `ids`; false when none went.
bool withoutRowsOf(MenteeSnapshot::Parts& parts, const char* key, const char* field, const std::set<std::string>& ids) {
  // Works on the patch's own map, but the list behind the pointer is shared with the older
  // snapshot. So a new list takes its place; erasing rows inside it would change what other
  // holders see.
  const auto it = parts.find(key);
  if (it == parts.end() || !it->second || !it->second->is_array()) return false;
  Json kept = Json::array();
  bool dropped = false;
  for (const Json& r : *it->second) {
    if (ids.count(rowText(r, field))) {
      dropped = true;
      continue;
    }
    kept.push_back(r);
  }
  if (dropped) it->second = std::make_shared<const Json>(std::move(kept));
  return dropped;
}

}  // namespace

MenteeSnapshotPtr withoutSharedRow(const MenteeSnapshotPtr& snapshot, const std::string& table, const Json& oldRow) {
  if (!snapshot || !oldRow.is_object()) return snapshot;
  // The column by which a share row names its item. Another table has none, and the snapshot comes
  // back unchanged.
  const char* itemKey = table == "shared_trade_sheets" ? "sheet_id"
                        : table == "shared_setups"     ? "setup_id"
                        : table == "shared_studies"    ? "study_id"
                                                       : nullptr;
  const std::string shareId = rowText(oldRow, "id");
  if (!itemKey || shareId.empty()) return snapshot;
  const Json& shares = snapshot->list(table);
  std::string itemId;
  Json kept = Json::array();
  for (const Json& r : shares) {
    if (rowText(r, "id") == shareId) {
      // The item's id is taken from the stored share row, since `oldRow` may bring no more than
      // its own `id`.
      itemId = rowText(r, itemKey);
      continue;
    }
    kept.push_back(r);
  }
  if (kept.size() == shares.size()) return snapshot;
  MenteeSnapshot::Parts parts = snapshot->parts();
  parts[table] = std::make_shared<const Json>(std::move(kept));
  const Json& rest = *parts[table];
  // With shares a and b both naming setup s, deleting a leaves b, so s stays. Deleting b then
  // finds no other share, and s goes with its images.
  const bool stillShared = std::any_of(rest.begin(), rest.end(), [&](const Json& r) { return rowText(r, itemKey) == itemId; });
  if (!itemId.empty() && !stillShared) {
    const std::set<std::string> item{itemId};
    if (table == "shared_setups") {
      withoutRowsOf(parts, "setups", "id", item);
      withoutRowsOf(parts, "setup_images", "setup_id", item);
    } else if (table == "shared_studies") {
      withoutRowsOf(parts, "research_studies", "id", item);
      withoutRowsOf(parts, "research_entries", "study_id", item);
    } else {
      withoutRowsOf(parts, "sheets", "id", item);
      std::set<std::string> trades;
      // Fills, statistics, images and comments are matched by trade, not by sheet, so the sheet's
      // trade ids are collected first. They come from the old snapshot, which this patch does not
      // alter.
      for (const Json& t : snapshot->list("trades"))
        if (rowText(t, "sheet_id") == itemId) trades.insert(rowText(t, "id"));
      if (!trades.empty()) {
        withoutRowsOf(parts, "trades", "id", trades);
        for (const char* key : {"trade_fills", "trade_stats_data", "trade_images", "trade_comments"})
          withoutRowsOf(parts, key, "trade_id", trades);
      }
    }
  }
  return std::make_shared<const MenteeSnapshot>(std::move(parts));
}

MenteeSnapshotPtr withTradeChange(const MenteeSnapshotPtr& snapshot, const Json& row) {
  if (!snapshot || !row.is_object()) return snapshot;
  // A deletion passes this test as well, so its row needs a `sheet_id` too.
  if (!snapshot->sheetIds().count(rowText(row, "sheet_id"))) return snapshot;
  const std::string id = rowText(row, "id");
  if (id.empty()) return snapshot;
  const Json& old = snapshot->list("trades");
  Json trades = Json::array();
  trades.get_ref<Json::array_t&>().reserve(old.size() + 1);
  const bool deleted = rowHasValue(row, "deleted_at");
  bool found = false;
  for (const Json& t : old) {
    if (rowText(t, "id") != id) {
      trades.push_back(t);
      continue;
    }
    // The new row takes the old one's place in the order; a deleted one is simply not copied over.
    found = true;
    if (!deleted) {
      Json tidy = row;
      menteeSnapshotTidyData(tidy);
      trades.push_back(std::move(tidy));
    }
  }
  if (!found) {
    // There is nothing to remove, and returning the same pointer tells the caller so.
    if (deleted) return snapshot;
    Json tidy = row;
    menteeSnapshotTidyData(tidy);
    trades.push_back(std::move(tidy));
  }
  MenteeSnapshot::Parts parts = snapshot->parts();
  if (deleted) {
    for (const char* key : {"trade_stats_data", "trade_images"}) {
      const auto it = parts.find(key);
      if (it == parts.end()) continue;
      Json kept = Json::array();
      for (const Json& r : *it->second)
        if (rowText(r, "trade_id") != id) kept.push_back(r);
      it->second = std::make_shared<const Json>(std::move(kept));
    }
  }
  parts["trades"] = std::make_shared<const Json>(std::move(trades));
  // The new snapshot starts without a derived value, so views built from the old trades are not
  // reused.
  return std::make_shared<const MenteeSnapshot>(std::move(parts));
}

}  // namespace vp::mentoring
