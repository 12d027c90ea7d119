#include "state/providers/sheet_trades_cache.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "data/database/app_database.h"
#include "data/database/tables/trades.h"
#include "domain/utils/log.h"

namespace vp::state {

namespace {

// The selections of the trades DAO's sheet queries. The newest-first order is applied
// here: sorting whole rows in SQLite (there is no index on created_at) costs more than the
// rest of a re-read.
constexpr const char* kLiveOfSheet = " WHERE sheet_id = ? AND deleted_at IS NULL";
// A merged child is soft-deleted and its links hold {"mergedInto":"<anchor>"}.
constexpr const char* kLiveOrMergedOfSheet =
    " WHERE sheet_id = ? AND (deleted_at IS NULL OR (deleted_at IS NOT NULL AND linked_trade_ids LIKE ?))";
constexpr const char* kAnyMergedIntoPattern = "%\"mergedInto\"%";

enum class Stored : char { integer, real, text };
struct StoredColumn {
  Stored kind;
  bool nullable;
};

// How each trade column is read back, in table order.
const std::vector<StoredColumn>& storedColumns() {
  static const std::vector<StoredColumn> columns = [] {
    std::vector<StoredColumn> out;
    for (const auto& spec : db::tradesTable().columnSpecs()) {
      Stored kind = spec.sqlType == "INTEGER" ? Stored::integer : spec.sqlType == "REAL" ? Stored::real : Stored::text;
      out.push_back({kind, spec.nullable});
    }
    return out;
  }();
  return columns;
}

// Walks every column as the row reader will see it: for nullable columns a null flag,
// then the value (texts with their length), so rows with equal signatures read as equal
// trades (NOT NULL columns never hold NULL). Stops when the sink is done.
template <class Sink>
void visitRow(db::Statement& st, const std::vector<StoredColumn>& columns, Sink& sink) {
  for (size_t i = 0; i < columns.size() && !sink.done(); ++i) {
    int index = static_cast<int>(i);
    if (columns[i].nullable) {
      bool null = st.columnIsNull(index);
      sink.put(null ? "\0" : "\1", 1);
      if (null) continue;
    }
    switch (columns[i].kind) {
      case Stored::integer: {
        int64_t v = st.columnInt(index);
        sink.put(reinterpret_cast<const char*>(&v), sizeof(v));
        break;
      }
      case Stored::real: {
        double v = st.columnDouble(index);
        sink.put(reinterpret_cast<const char*>(&v), sizeof(v));
        break;
      }
      case Stored::text: {
        std::string_view text = st.columnTextView(index);
        size_t size = text.size();
        sink.put(reinterpret_cast<const char*>(&size), sizeof(size));
        sink.put(text.data(), text.size());
        break;
      }
    }
  }
}

struct SignatureBuilder {
  std::string& out;
  void put(const char* p, size_t n) { out.append(p, n); }
  bool done() const { return false; }
};

// Compares in place, so an unchanged row costs no copy of its signature.
struct SignatureMatcher {
  const std::string& signature;
  size_t position = 0;
  bool mismatch = false;
  void put(const char* p, size_t n) {
    if (signature.size() - position < n || std::memcmp(signature.data() + position, p, n) != 0) {
      mismatch = true;
      return;
    }
    position += n;
  }
  bool done() const { return mismatch; }
  bool matched() const { return !mismatch && position == signature.size(); }
};

}  // namespace

void SheetTradesCache::clear() { _rows.clear(); }

TradeList SheetTradesCache::read(db::AppDatabase& database, const std::string& sheetId, bool includeMergeChildren) {
  TradeList trades;
  if (sheetId.empty()) return trades;
  const auto& table = db::tradesTable();
  const auto& columns = storedColumns();
  assert(table.columnSpecs().front().name == "id");

  std::vector<Entry> next;
  next.reserve(_rows.size());
  // Built on the first row that is not where it was last time.
  std::unordered_map<std::string_view, size_t> previousById;
  auto findPrevious = [&](size_t position, const std::string& id) -> Entry* {
    if (position < _rows.size() && _rows[position].id == id) return &_rows[position];
    if (previousById.empty()) {
      previousById.reserve(_rows.size());
      for (size_t i = 0; i < _rows.size(); ++i) previousById.emplace(_rows[i].id, i);
    }
    auto it = previousById.find(id);
    return it == previousById.end() ? nullptr : &_rows[it->second];
  };

  {
    db::Connection& conn = database.connection();
    std::lock_guard lock(conn.mutex());
    db::Statement st =
        conn.prepare(table.selectSql() + (includeMergeChildren ? kLiveOrMergedOfSheet : kLiveOfSheet));
    st.bind(1, sheetId);
    if (includeMergeChildren) st.bind(2, std::string(kAnyMergedIntoPattern));

    while (st.step()) {
      std::string id = st.columnText(0);
      Entry* previous = findPrevious(next.size(), id);
      SignatureMatcher matcher{previous ? previous->signature : id};
      if (previous && previous->trade && (visitRow(st, columns, matcher), matcher.matched())) {
        // The old entry keeps its id (the look-up table points into it); the rest moves.
        next.push_back({std::move(id), std::move(previous->signature), std::move(previous->trade)});
        continue;
      }
      try {
        auto trade = std::make_shared<const db::Trade>(table.readRow(st));
        std::string signature;
        SignatureBuilder builder{signature};
        visitRow(st, columns, builder);
        next.push_back({std::move(id), std::move(signature), std::move(trade)});
      } catch (const db::InvalidDataError& e) {
        debugLog("Trades", "Skipped trade " + id + ": " + e.what());
      }
    }
  }

  // Newest created first; equal times keep the order the rows came in. The cache keeps the
  // scan order, which the next read meets again.
  std::vector<std::pair<int64_t, size_t>> order;
  order.reserve(next.size());
  for (size_t i = 0; i < next.size(); ++i) order.emplace_back(next[i].trade->createdAt, i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  trades.reserve(next.size());
  for (const auto& [createdAt, i] : order) trades.push_back(next[i].trade);
  _rows = std::move(next);
  return trades;
}

}  // namespace vp::state
