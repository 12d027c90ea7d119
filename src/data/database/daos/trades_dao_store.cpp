// The trade store's part of TradesDao: inserts and updates, the purge of orphans, reads,
// duplicate look-ups, counts, and the entry points of the structural operations.
#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/helpers/id_chunks.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/helpers/trade_rows.h"
#include "domain/utils/time_utils.h"
#include "data/database/daos/dao_sql.h"

namespace vp::db {

namespace {

// A bare condition without WHERE or ORDER BY, unlike the clause below, which is complete and
// carries its own order.
constexpr const char* kLiveOfSheet = "sheet_id = ? AND deleted_at IS NULL";
// Live trades plus merged children: a child's links are {"mergedInto":"<anchor>"}.
constexpr const char* kLiveOrMergedOfSheetNewestFirst =
    "WHERE sheet_id = ? AND (deleted_at IS NULL OR (deleted_at IS NOT NULL AND linked_trade_ids LIKE ?)) "
    "ORDER BY created_at DESC, rowid DESC";
// Finds the key anywhere in the text, so a child of whichever anchor matches. hasMergedChildrenFor
// builds the narrower pattern for one anchor.
constexpr const char* kAnyMergedIntoPattern = "%\"mergedInto\"%";
// A merged child stays findable by the importers after its soft delete. json_valid keeps
// one unreadable row from failing the whole look-up.
constexpr const char* kAliveOrMergedChild =
    "(deleted_at IS NULL OR (CASE WHEN json_valid(trades.data) THEN "
    "json_extract(trades.data, '$._provenance.kind') END) = 'merge_child')";

// Returns a copy, so the id stays usable after updateTrade has cleared it in its own companion.
// The operation name only goes into the error text.
std::string requireId(const TradesCompanion& trade, const char* operation) {
  if (!trade.id) throw InvalidDataError(std::string("Invalid data: ") + operation + " needs a TradesCompanion with an id");
  return *trade.id;
}

// LIKE treats % and _ as wildcards; an id must only ever match itself.
std::string likeEscaped(const std::string& text) {
  // Turns a_b% into a\_b\%. The backslash is escaped as well, or one in the text would swallow the
  // character after it. The result is only right in a LIKE that declares ESCAPE '\'.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Counts live trades whose sheet is among the ids, chunk by chunk.
int64_t countLiveInSheets(Connection& db, const std::vector<std::string>& sheetIds, const char* extraCondition) {
  int64_t total = 0;
  std::lock_guard lock(db.mutex());
  // Duplicates must go first: an id repeated inside one IN list counts once, but the same id in
  // two chunks would add its trades twice. With 500 ids per chunk, 1200 distinct ids take three
  // queries of 500, 500 and 200, and their counts are summed.
  forEachIdChunk(distinctIds(sheetIds), [&](auto first, auto last) {
    Statement st = db.prepare(std::string("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL") +
                              extraCondition + " AND sheet_id IN (" +
                              placeholders(static_cast<size_t>(last - first)) + ")");
    // The ids are bound from parameter 1, so extraCondition may not contain a placeholder. It is
    // pasted in as it stands and has to begin with a space and AND, or be empty.
    bindIds(st, 1, first, last);
    if (st.step()) total += st.columnOptInt(0).value_or(0);
  });
  return total;
}

// Only trades is watched. A query that also depended on another table, such as sheets, would not
// run again when that table changed.
std::unique_ptr<WatchQuery> watchTrades(AppDatabase& db, std::function<std::vector<Trade>()> query,
                                        TradesDao::TradesListener onRows, TradesDao::ErrorListener onError) {
  return db.watchRows<std::vector<Trade>>({"trades"}, std::move(query), std::move(onRows), std::move(onError));
}

}  // namespace

void TradesDao::insertTrade(const TradesCompanion& trade) {
  const std::string id = requireId(trade, "insertTrade");
  tradesTable().insert(_db.connection(), trade);
  // Comes after the insert because the rebuild gets nothing but the id and needs the stored row.
  syncTradeStats(_db, id);
}

void TradesDao::updateTrade(const TradesCompanion& trade) {
  const std::string id = requireId(trade, "updateTrade");
  // The id picks the row and must not be among the written columns, so it is cleared in a copy and
  // the caller's companion stays as it was. If no row has the id, nothing is updated, yet the
  // rebuild is still called.
  TradesCompanion values = trade;
  values.id.reset();
  tradesTable().update(_db.connection(), values, "id = ?", id);
  syncTradeStats(_db, id);
}

void TradesDao::resetToOriginal(const std::string& tradeId) {
  // Reading the row already rejects an original_data that is not a JSON object.
  auto trade = getTradeById(tradeId);
  // An unknown id ends here too, before the row or its statistics are touched.
  if (!trade || !trade->rare->originalData) return;
  TradesCompanion values;
  // original_data itself is not written, so the trade can be reset again after later edits.
  values.data = *trade->rare->originalData;
  values.updatedAt = nowSeconds();
  values.isEdited = false;
  // An empty optional assigned here makes the column present with the value NULL. Leaving the
  // field unset would keep the old edit time in the row.
  values.userEditedAt = std::optional<int64_t>();
  tradesTable().update(_db.connection(), values, "id = ?", tradeId);
  // The statistics still reflect the edited cells until this rebuild.
  syncTradeStats(_db, tradeId);
}

int64_t TradesDao::purgeOrphanTradesForUser(const std::string& userId) {
  Connection& db = _db.connection();
  // Held from the look-up to the last delete, so that other users of this mutex cannot change the
  // rows between collecting the ids and deleting by them.
  std::lock_guard lock(db.mutex());
  std::vector<std::string> ids;
  {
    // The outer join keeps trades without a sheet row, with s.id as NULL; an inner join would lose
    // them. With sheet A live, B soft-deleted and C missing, the trades of B and C are collected
    // and those of A stay.
    Statement st = db.prepare(
        "SELECT t.id FROM trades t LEFT OUTER JOIN sheets s ON s.id = t.sheet_id "
        "WHERE t.user_id = ? AND (s.id IS NULL OR s.deleted_at IS NOT NULL)");
    st.bind(1, userId);
    while (st.step()) ids.push_back(st.columnText(0));
  }
  if (ids.empty()) return 0;
  // Dependants first: comments, screenshots and statistics rows refer to their trade.
  static const char* const kDependants[][2] = {{"trade_comments", "trade_id"}, {"trade_images", "trade_id"},
                                               {"trade_stats_data", "trade_id"}, {"trade_privacy", "trade_id"},
                                               {"trade_fills", "trade_id"}, {"trades", "id"}};
  int64_t deletedTrades = 0;
  // Each table is finished for all ids before the next one starts, and trades comes last. With 700
  // ids, trade_comments is cleared in chunks of 500 and 200 before trade_images is touched. A new
  // table that refers to trades belongs before the trades entry.
  for (const auto& [table, column] : kDependants) {
    forEachIdChunk(ids, [&](auto first, auto last) {
      Statement st = db.prepare(std::string("DELETE FROM ") + table + " WHERE " + column + " IN (" +
                                placeholders(static_cast<size_t>(last - first)) + ")");
      bindIds(st, 1, first, last);
      st.run();
      // changes() speaks of the latest statement only, so it is read right after run(). Dependants
      // are left out of the sum: three trades with eight fills give 3.
      if (std::string_view(table) == "trades") deletedTrades += db.changes();
    });
  }
  return deletedTrades;
}

std::optional<Trade> TradesDao::getTradeById(const std::string& id) {
  return tradesTable().selectOne(_db.connection(), "WHERE id = ?", id);
}

std::optional<Trade> TradesDao::getTradeByIdRaw(const std::string& id) { return getTradeById(id); }

std::vector<Trade> TradesDao::getTradesForSheet(const std::string& sheetId) {
  return selectTradesNewestFirstSkippingUnreadable(_db.connection(), kLiveOfSheet, sheetId);
}

std::unique_ptr<WatchQuery> TradesDao::watchTradesForSheet(const std::string& sheetId, TradesListener onRows,
                                                           ErrorListener onError) {
  // The query captures this and a copy of the sheet id, so the DAO has to outlive the returned
  // watch. Going through getTradesForSheet keeps the filter and order of both reads the same.
  return watchTrades(
      _db, [this, sheetId] { return getTradesForSheet(sheetId); }, std::move(onRows), std::move(onError));
}

std::unique_ptr<WatchQuery> TradesDao::watchTradesForSheetIncludingMergeChildren(const std::string& sheetId,
                                                                                 TradesListener onRows,
                                                                                 ErrorListener onError) {
  return watchTrades(
      _db,
      [this, sheetId] {
        // The arguments follow the placeholders: first the sheet, then the LIKE pattern. Live
        // trades and merged children arrive mixed by created_at, so a listener has to tell them
        // apart by their deletion stamp.
        return selectTradesSkippingUnreadable(_db.connection(), kLiveOrMergedOfSheetNewestFirst, sheetId,
                                              std::string(kAnyMergedIntoPattern));
      },
      std::move(onRows), std::move(onError));
}

std::vector<Trade> TradesDao::getTradesForTemplate(const std::string& templateId, const std::string& userId) {
  std::vector<std::string> sheetIds;
  for (const Sheet& sheet : _db.sheetsDao().getSheetsForTemplate(templateId)) sheetIds.push_back(sheet.id);
  std::vector<Trade> rows;
  if (sheetIds.empty()) return rows;
  Connection& db = _db.connection();
  std::lock_guard lock(db.mutex());
  forEachIdChunk(distinctIds(sheetIds), [&](auto first, auto last) {
    Statement st = db.prepare(tradesTable().selectSql() +
                              " WHERE user_id = ? AND deleted_at IS NULL AND sheet_id IN (" +
                              placeholders(static_cast<size_t>(last - first)) + ")");
    // The user takes parameter 1, which is why the ids start at 2.
    st.bind(1, userId);
    bindIds(st, 2, first, last);
    for (Trade& t : readTradeRowsSkippingUnreadable(st)) rows.push_back(std::move(t));
  });
  // Sorting has to wait until all chunks are in, since an ORDER BY would order each chunk only
  // within itself. Chunks with created_at 30, 10 and then 20 become 30, 20, 10. Rows with equal
  // stamps keep the order in which they were read.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Trade& a, const Trade& b) { return a.createdAt > b.createdAt; });
  return rows;
}

std::vector<Trade> TradesDao::getAllTradesForUser(const std::string& userId) {
  return selectTradesSkippingUnreadable(_db.connection(), "WHERE user_id = ? AND deleted_at IS NULL", userId);
}

std::vector<Trade> TradesDao::findByFingerprintInSheet(const std::string& userId, const std::string& sheetId,
                                                       const std::string& fingerprint) {
  // kAliveOrMergedChild brings its own parentheses, so its OR stays under the user, sheet and
  // fingerprint tests. The result can hold several rows, and extractMergedAnchor can find the
  // anchor in such a list.
  return selectTradesSkippingUnreadable(
      _db.connection(), joined({"WHERE user_id = ? AND sheet_id = ? AND fingerprint = ? AND ", kAliveOrMergedChild}),
      userId, sheetId, fingerprint);
}

std::vector<Trade> TradesDao::findByExternalIdInSheet(const std::string& userId, const std::string& sheetId,
                                                      const std::string& externalId) {
  return selectTradesSkippingUnreadable(
      _db.connection(), joined({"WHERE user_id = ? AND sheet_id = ? AND external_id = ? AND ", kAliveOrMergedChild}),
      userId, sheetId, externalId);
}

std::optional<std::string> TradesDao::extractMergedAnchor(const std::vector<Trade>& trades) {
  // List order decides when children name different anchors. A child whose anchor is not a string
  // or is empty does not end the search: a live trade, a child with an empty anchor and a child
  // naming A1 give A1.
  for (const Trade& trade : trades) {
    const Json* provenance = provenanceOfKind(trade.data, "merge_child");
    if (!provenance) continue;
    const Json& anchor = jsonMember(*provenance, "anchor");
    if (anchor.is_string() && !anchor.get_ref<const std::string&>().empty()) {
      return anchor.get<std::string>();
    }
  }
  return std::nullopt;
}

bool TradesDao::hasMergedChildrenFor(const std::string& anchorId) {
  // The anchor id as compact JSON writes it inside {"mergedInto":"<id>"}.
  const std::string pattern = "%" + likeEscaped("\"mergedInto\":" + toCompactJson(Json(anchorId))) + "%";
  // The JSON quotes are part of the pattern. For the id t_1 it is %"mergedInto":"t\_1"%, which
  // matches neither t_12, because of the closing quote, nor tx1, because of the escaped
  // underscore. Only the presence of a row matters, so the search stops at the first.
  return _db.connection()
      .queryInt("SELECT 1 FROM trades WHERE deleted_at IS NOT NULL AND linked_trade_ids LIKE ? ESCAPE '\\' LIMIT 1",
                pattern)
      .has_value();
}

int64_t TradesDao::countAllUserTrades(const std::string& userId) {
  // The sheet is not looked at. Of five live trades with one in a deleted sheet and one in a
  // missing sheet, this counts 5 and countTradesForUser 3.
  return tradesTable().count(_db.connection(), "user_id = ? AND deleted_at IS NULL", userId);
}

int64_t TradesDao::countTradesForUser(const std::string& userId) {
  return _db.connection()
      .queryInt("SELECT COUNT(t.id) FROM trades t INNER JOIN sheets s ON s.id = t.sheet_id "
                "WHERE t.user_id = ? AND t.deleted_at IS NULL AND s.deleted_at IS NULL",
                userId)
      .value_or(0);
}

int64_t TradesDao::countBrokerTradesForUser(const std::string& userId) {
  return _db.connection()
      .queryInt("SELECT COUNT(t.id) FROM trades t INNER JOIN sheets s ON s.id = t.sheet_id "
                "WHERE t.user_id = ? AND t.deleted_at IS NULL AND s.deleted_at IS NULL AND t.source = 'api_sync'",
                userId)
      .value_or(0);
}

int64_t TradesDao::countApiSyncTradesForUser(const std::string& userId) {
  // Without the join on sheets, trades of deleted or missing sheets count as well, so the result
  // can exceed countBrokerTradesForUser.
  return tradesTable().count(_db.connection(), "user_id = ? AND deleted_at IS NULL AND source = 'api_sync'", userId);
}

int64_t TradesDao::countApiSyncTradesForConnection(const std::string& userId,
                                                   const std::string& brokerConnectionId) {
  return tradesTable().count(_db.connection(),
                             "user_id = ? AND broker_connection_id = ? AND deleted_at IS NULL AND source = 'api_sync'",
                             userId, brokerConnectionId);
}

int64_t TradesDao::countUserOrganizedForSheets(const std::vector<std::string>& sheetIds) {
  if (sheetIds.empty()) return 0;
  return countLiveInSheets(_db.connection(), sheetIds, " AND source = 'user_organized'");
}

// The inner LIMIT stops the scan one row past the limit. For a limit of 100, a sheet of 5000
// trades yields 101 and true, while one of exactly 100 yields 100 and false.
bool TradesDao::sheetHasMoreTradesThan(const std::string& sheetId, int64_t limit) {
  // A full count reads every row of the sheet (the index leaves deleted_at to the table).
  return _db.connection()
             .queryInt("SELECT COUNT(*) FROM (SELECT 1 FROM trades WHERE sheet_id = ? AND deleted_at IS NULL LIMIT ?)",
                       sheetId, limit + 1)
             .value_or(0) > limit;
}

int64_t TradesDao::getTradeCountForSheets(const std::vector<std::string>& sheetIds) {
  if (sheetIds.empty()) return 0;
  return countLiveInSheets(_db.connection(), sheetIds, "");
}

std::unique_ptr<WatchQuery> TradesDao::watchTradeCountForSheets(const std::vector<std::string>& sheetIds,
                                                                CountListener onCount, ErrorListener onError) {
  if (sheetIds.empty()) {
    // The listener runs before the function returns. The watch on no tables only gives the caller
    // the same kind of object to hold as in the normal case.
    onCount(0);
    return _db.watchTables({}, [] {});
  }
  // Only the count is inside the try block, so an exception thrown by onCount is not reported to
  // onError as a failed query.
  auto run = [this, sheetIds, onCount = std::move(onCount), onError = std::move(onError)] {
    int64_t count = 0;
    try {
      count = countLiveInSheets(_db.connection(), sheetIds, "");
    } catch (...) {
      if (onError) onError(std::current_exception());
      return;
    }
    onCount(count);
  };
  // Watching starts before the first count, so a commit between the two is not missed. run is
  // passed as a copy because it is called once more below, and that first call delivers before the
  // caller has the watch.
  auto watch = _db.watchTables({"trades"}, run);
  run();
  return watch;
}

MergeTradesResult TradesDao::mergeTrades(const std::string& anchorId, const std::vector<std::string>& childIds) {
  return structural::mergeTrades(_db, anchorId, childIds);
}

UnmergeTradesResult TradesDao::unmergeTrade(const std::string& anchorId) {
  return structural::unmergeTrade(_db, anchorId);
}

SplitTradeResult TradesDao::splitTrade(const std::string& tradeId, const std::vector<std::string>& extractedFillIds) {
  return structural::splitTrade(_db, tradeId, extractedFillIds);
}

UnsplitTradeResult TradesDao::unsplitTrade(const std::string& childId) {
  return structural::unsplitTrade(_db, childId);
}

std::vector<std::string> TradesDao::fingerprintsInSheet(const std::string& userId, const std::string& sheetId,
                                                        const std::vector<std::string>& fingerprints) {
  std::vector<std::string> found;
  if (fingerprints.empty()) return found;
  Connection& db = _db.connection();
  std::lock_guard lock(db.mutex());
  // A fingerprint asked twice in one query comes back once; only one asked in two chunks
  // could come back twice.
  std::vector<std::string> distinct;
  // A list that fits one chunk is used in place without a copy. Beyond that, asked points to the
  // local distinct list, which therefore has to live until the loop ends. Otherwise a fingerprint
  // at positions 10 and 550 of 600 would be found by both queries.
  const std::vector<std::string>* asked = &fingerprints;
  if (fingerprints.size() > kIdChunkSize) asked = &(distinct = distinctIds(fingerprints));
  forEachIdChunk(*asked, [&](auto first, auto last) {
    // DISTINCT is needed as well, because several trades of the sheet can carry the same
    // fingerprint.
    Statement st = db.prepare("SELECT DISTINCT fingerprint FROM trades WHERE user_id = ? AND sheet_id = ? "
                              "AND fingerprint IN (" +
                              placeholders(static_cast<size_t>(last - first)) + ")");
    st.bind(1, userId);
    st.bind(2, sheetId);
    bindIds(st, 3, first, last);
    while (st.step()) found.push_back(st.columnText(0));
  });
  return found;
}

std::optional<std::vector<std::string>> TradesDao::fingerprintsOfSheetUpTo(const std::string& userId,
                                                                           const std::string& sheetId, size_t limit) {
  std::vector<std::string> found;
  Connection& db = _db.connection();
  std::lock_guard lock(db.mutex());
  Statement st = db.prepare(
      "SELECT fingerprint FROM trades WHERE user_id = ? AND sheet_id = ? AND fingerprint IS NOT NULL LIMIT ?");
  // Asks for one row more than allowed, as proof that there are too many: a limit of 3 binds 4.
  // The clamp comes before the addition, so the largest size_t gives INT64_MAX instead of wrapping
  // to 0.
  st.bindAll(userId, sheetId, static_cast<int64_t>(std::min<size_t>(limit, static_cast<size_t>(INT64_MAX) - 1) + 1));
  while (st.step()) {
    // Reached only when a further row exists, so exactly limit rows still return the list. With a
    // limit of 0, the first fingerprint gives nullopt, and a sheet without fingerprints gives an
    // empty list.
    if (found.size() == limit) return std::nullopt;
    found.push_back(st.columnText(0));
  }
  return found;
}

}  // namespace vp::db
