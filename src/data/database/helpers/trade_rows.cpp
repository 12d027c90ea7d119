#include "data/database/helpers/trade_rows.h"

#include <algorithm>
#include <stdexcept>

#include "data/database/copied_row.h"
#include "data/database/helpers/parallel_slices.h"
#include "domain/utils/log.h"

namespace vp::db {

namespace {
// Rows per slice of a parallel read: below this, threads cost more than they save.
constexpr size_t kRowsPerSlice = 512;
}  // namespace

std::vector<Trade> readTradeRowsSkippingUnreadable(Statement& st, int first) {
  // The stored values are copied while the statement steps; parsing the cells, the
  // bulk of a read, then runs on every core, and the rows keep their stored order.
  const auto& kinds = tradesTable().cellKinds();
  std::vector<CopiedRow> copies;
  while (st.step()) copies.emplace_back().copyFrom(st, first, kinds);
  return readTradeCopiesSkippingUnreadable(copies);
}

std::vector<CopiedRow> copyTradeRows(Statement& st) {
  const auto& kinds = tradesTable().cellKinds();
  std::vector<CopiedRow> copies;
  while (st.step()) copies.emplace_back().copyFrom(st, 0, kinds);
  return copies;
}

std::vector<size_t> newestFirstOrder(const std::vector<CopiedRow>& copies) {
  static const int createdAt = [] {
    const auto& specs = tradesTable().columnSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
      if (specs[i].name == "created_at") return static_cast<int>(i);
    throw std::logic_error("trades has no created_at");
  }();
  std::vector<std::pair<int64_t, size_t>> keys;
  keys.reserve(copies.size());
  for (size_t i = 0; i < copies.size(); ++i) keys.emplace_back(copies[i].columnInt(createdAt), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<size_t> order;
  order.reserve(keys.size());
  for (const auto& k : keys) order.push_back(k.second);
  return order;
}

std::vector<Trade> readTradeCopiesSkippingUnreadable(std::vector<CopiedRow>& copies, const std::vector<size_t>* order) {
  const size_t n = copies.size();
  // Read straight into their places: the rows are not moved again unless one is skipped.
  std::vector<Trade> rows(n);
  std::vector<std::string> skipped(n);
  std::vector<char> unread(n, 0);
  forEachSlice(n, kRowsPerSlice, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) {
      CopiedRow& copy = copies[order ? (*order)[k] : k];
      try {
        rows[k] = tradesTable().readRow(copy);
      } catch (const InvalidDataError& e) {
        unread[k] = 1;
        skipped[k] = "Skipped trade " + copy.columnText(0) + ": " + e.what();
      }
      // Freed by the thread that read it, not all at the end by one.
      copy = CopiedRow();
    }
  });
  if (std::find(unread.begin(), unread.end(), 1) == unread.end()) return rows;
  size_t kept = 0;
  for (size_t k = 0; k < n; ++k) {
    if (unread[k]) {
      if (!skipped[k].empty()) debugLog("Trades", skipped[k]);
      continue;
    }
    if (kept != k) rows[kept] = std::move(rows[k]);
    ++kept;
  }
  rows.resize(kept);
  return rows;
}

}  // namespace vp::db
