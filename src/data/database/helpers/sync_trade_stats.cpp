#include "data/database/helpers/sync_trade_stats.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include <sqlite3.h>

#include "data/database/app_database.h"
#include "data/database/json_text_reader.h"
#include "domain/utils/log.h"

namespace vp::db {

namespace {

// Rows hold Unix seconds; sub-second parts are dropped (toward the earlier second).
std::optional<int64_t> toSeconds(const std::optional<int64_t>& ms) {
  if (!ms) return std::nullopt;
  int64_t s = *ms / 1000;
  if (*ms % 1000 < 0) --s;
  return s;
}

// The columns a companion carries, as the table's insert texts count them.
uint64_t presentMask(const TradeStatsDataCompanion& row) {
  const auto& columns = tradeStatsDataTable().columns();
  uint64_t mask = 0;
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].access().present(row)) mask |= uint64_t{1} << i;
  return mask;
}

// An upsert that leaves a stored row alone when it already holds these values: most
// rebuilds find what they would write, and rewriting such a row rewrites every index of
// the table for nothing.
std::string upsertIfChangedSql(uint64_t mask) {
  const auto& specs = tradeStatsDataTable().columnSpecs();
  const auto& keys = tradeStatsDataTable().primaryKeyColumns();
  std::string cols, marks, updates, changed, conflict;
  for (size_t i = 0; i < specs.size(); ++i) {
    if (!(mask & (uint64_t{1} << i))) continue;
    const std::string q = detail::quoteIdent(specs[i].name);
    cols += (cols.empty() ? "" : ", ") + q;
    marks += marks.empty() ? "?" : ", ?";
    if (std::find(keys.begin(), keys.end(), specs[i].name) != keys.end()) continue;
    updates += (updates.empty() ? "" : ", ") + q + " = excluded." + q;
    changed += (changed.empty() ? "" : " OR ") + q + " IS NOT excluded." + q;
  }
  for (const auto& k : keys) conflict += (conflict.empty() ? "" : ", ") + detail::quoteIdent(k);
  return "INSERT INTO " + detail::quoteIdent(tradeStatsDataTable().name()) + " (" + cols + ") VALUES (" + marks +
         ") ON CONFLICT (" + conflict + ") DO UPDATE SET " + updates + " WHERE " + changed;
}

std::string insertSql(uint64_t mask) {
  const auto& specs = tradeStatsDataTable().columnSpecs();
  std::string cols, marks;
  for (size_t i = 0; i < specs.size(); ++i) {
    if (!(mask & (uint64_t{1} << i))) continue;
    cols += (cols.empty() ? "" : ", ") + detail::quoteIdent(specs[i].name);
    marks += marks.empty() ? "?" : ", ?";
  }
  return "INSERT INTO " + detail::quoteIdent(tradeStatsDataTable().name()) + " (" + cols + ") VALUES (" + marks + ")";
}

}  // namespace

bool cellsReadBackAsGiven(CellsRef cells) {
  if (!cells.is_object()) return false;
  for (const auto& [key, value] : cells.items())
    if (value.is_number_float() && !std::isfinite(value.get<double>())) return false;
  return true;
}

TradeStatsDataCompanion tradeStatsCompanion(const std::string& tradeId, const std::string& userId,
                                            const std::optional<std::string>& sheetId,
                                            const TradeStatsValues& v, bool usePlannedRisk) {
  TradeStatsDataCompanion c;
  c.tradeId = tradeId;
  c.userId = userId;
  c.sheetId = present(sheetId);
  c.entryDate = present(toSeconds(v.entryDate));
  c.entryTime = present(toSeconds(v.entryTime));
  c.entryAt = present(toSeconds(v.entryTime));
  c.ticker = present(v.ticker);
  c.session = present(v.session);
  c.direction = present(v.direction);
  c.scenarioResult = present(v.scenarioResult);
  c.tradeResult = present(v.tradeResult);
  c.rValue = present(v.rValue);
  c.rValueNet = present(v.rValueNet);
  c.oneToOne = present(v.oneToOne);
  c.entryQuality = present(v.entryQuality);
  c.maxR = present(v.maxR);
  c.maeR = present(v.maeR);
  c.style = present(v.style);
  c.stopType = present(v.stopType);
  c.riskDollars = present(v.riskDollars);
  c.plannedRiskDollars = present(v.plannedRiskDollars);
  c.usePlannedRisk = usePlannedRisk;
  c.quantity = present(v.quantity);
  c.fee = present(v.fee);
  c.totalFee = present(v.totalFee);
  c.pnlGross = present(v.pnlGross);
  c.pnlNet = present(v.pnlNet);
  c.rDollars = present(v.rDollars);
  c.setup = present(v.setup);
  c.followedPlan = present(v.followedPlan);
  c.emotionBefore = present(v.emotionBefore);
  c.mistakeTags = present(v.mistakeTags);
  c.conditions = present(v.conditions);
  c.plannedRr = present(v.plannedRr);
  c.higherTfBias = present(v.higherTfBias);
  c.exitTime = present(toSeconds(v.exitTime));
  c.asset = present(v.asset);
  return c;
}

struct TradeStatsRebuilder::Run {
  struct SheetInfo {
    std::string templateId;
    std::optional<std::string> connectionId;
    std::optional<std::string> instrumentType;
    std::optional<std::string> defaultCurrency;
    bool usePlannedRisk = false;
  };

  Connection& db;
  Statement trade;
  Statement sheet;
  Statement columns;
  Statement connection;
  // The row write, prepared for the columns the first row carries (every row carries the same).
  uint64_t writeMask = 0;
  std::optional<Statement> write;
  uint64_t insertMask = 0;
  std::optional<Statement> insert;
  // Rows of holdWritten not yet written, and the trades whose held row failed.
  std::vector<TradeStatsDataCompanion> held;
  // Rows of rebuildAll, written a batch at a time.
  static constexpr size_t kBulkRows = Table<TradeStatsDataData, TradeStatsDataCompanion>::kMaxBatchRows;
  std::vector<TradeStatsDataCompanion> bulk;
  std::vector<std::pair<std::string, std::string>> heldFailures;
  // What this run has read; nullopt for a row that is missing.
  std::map<std::string, std::optional<SheetInfo>, std::less<>> sheets;
  struct TemplateColumns {
    SemanticColumns semantic;
    // Column id -> its place in `semantic`; viewing the ids there, which never change.
    std::unordered_map<std::string_view, size_t> placeOf;
  };
  std::map<std::string, TemplateColumns, std::less<>> templateColumns;
  // rebuildAll's cells of one trade, by column place, and which of them the trade has.
  std::vector<Json> places;
  std::vector<const Json*> found;
  std::map<std::string, std::optional<ConnectionCurrencyInfo>, std::less<>> connections;

  explicit Run(Connection& c)
      : db(c),
        trade(c.prepare("SELECT user_id, sheet_id, data FROM trades WHERE id = ?")),
        sheet(c.prepare("SELECT template_id, broker_connection_id, instrument_type, default_currency, "
                        "use_planned_risk FROM sheets WHERE id = ?")),
        // Column order decides which of two columns of one type wins: the later one.
        columns(c.prepare("SELECT id, semantic_type FROM template_columns WHERE template_id = ? AND "
                          "deleted_at IS NULL AND semantic_type IS NOT NULL ORDER BY sort_order, rowid")),
        connection(c.prepare("SELECT broker_type, import_settings FROM broker_connections WHERE id = ?")) {}

  const std::optional<SheetInfo>& sheetInfo(const std::string& id) {
    auto it = sheets.find(id);
    if (it != sheets.end()) return it->second;
    std::optional<SheetInfo> info;
    sheet.bind(1, id);
    if (sheet.step()) {
      info = SheetInfo{sheet.columnText(0), sheet.columnOptText(1), sheet.columnOptText(2), sheet.columnOptText(3),
                       sheet.columnInt(4) != 0};
    }
    sheet.reset();
    return sheets.emplace(id, std::move(info)).first->second;
  }

  const TemplateColumns& columnsOf(const std::string& templateId) {
    auto it = templateColumns.find(templateId);
    if (it != templateColumns.end()) return it->second;
    SemanticColumns refs;
    columns.bind(1, templateId);
    // Only the columns a statistic reads: the cells of the others are never looked up.
    while (columns.step())
      if (auto type = statSemanticFromName(columns.columnTextView(1))) refs.push_back({columns.columnText(0), *type});
    columns.reset();
    TemplateColumns& made = templateColumns.emplace(templateId, TemplateColumns{std::move(refs), {}}).first->second;
    for (size_t i = 0; i < made.semantic.size(); ++i) made.placeOf.emplace(made.semantic[i].id, i);
    return made;
  }

  std::optional<ConnectionCurrencyInfo> connectionInfo(const std::string& id) {
    auto it = connections.find(id);
    if (it != connections.end()) return it->second;
    std::optional<ConnectionCurrencyInfo> info;
    connection.bind(1, id);
    if (connection.step()) info = ConnectionCurrencyInfo{connection.columnText(0), connection.columnOptText(1)};
    connection.reset();
    return connections.emplace(id, std::move(info)).first->second;
  }

  static void bindRow(Statement& st, uint64_t mask, const TradeStatsDataCompanion& row) {
    const auto& columns = tradeStatsDataTable().columns();
    Statement::BindRun binds(st);
    int index = 1;
    for (size_t i = 0; i < columns.size(); ++i)
      if (mask & (uint64_t{1} << i)) columns[i].access().bindCompanion(st, index++, row);
  }

  // `fresh`: the trade was written just now and most likely has no row yet. A plain insert
  // needs no statement journal, which the upsert keeps for every page it touches; a row
  // that is there after all is upserted as usual.
  void writeRow(const TradeStatsDataCompanion& row, bool fresh) {
    const uint64_t mask = presentMask(row);
    if (fresh) {
      if (!insert || mask != insertMask) {
        insert.reset();
        insert.emplace(db.prepare(insertSql(mask)));
        insertMask = mask;
      }
      bindRow(*insert, mask, row);
      try {
        insert->run();
        insert->reset();
        return;
      } catch (const SqlError& e) {
        insert->reset();
        if ((e.code() & 0xff) != SQLITE_CONSTRAINT) throw;
      }
    }
    if (!write || mask != writeMask) {
      write.reset();
      write.emplace(db.prepare(upsertIfChangedSql(mask)));
      writeMask = mask;
    }
    bindRow(*write, mask, row);
    write->run();
    write->reset();
  }

  void flushHeld() {
    if (held.empty()) return;
    std::vector<TradeStatsDataCompanion> rows = std::move(held);
    held.clear();
    size_t written = 0;
    try {
      tradeStatsDataTable().insertBatch(db, rows.data(), rows.size(), &written);
      return;
    } catch (const std::exception&) {
      // Undone by SQLite: the failing statement's rows, and the rest, one at a time.
    }
    for (size_t i = written; i < rows.size(); ++i) {
      try {
        writeRow(rows[i], true);
      } catch (const std::exception& e) {
        if (insert) insert->reset();
        if (write) write->reset();
        heldFailures.emplace_back(rows[i].tradeId.value(), e.what());
      }
    }
  }

  void rebuild(const std::string& tradeId) {
    flushHeld();
    // Its one write is a single statement, atomic by itself; inside the caller's
    // transaction the read and the write already see no other writer between them, so
    // a savepoint of its own (a sub-journal of every page touched) buys nothing there.
    const auto inOwnTransaction = [&](auto&& body) {
      if (db.inTransaction()) {
        body();
      } else {
        db.transaction(body);
      }
    };
    inOwnTransaction([&] {
      trade.bind(1, tradeId);
      if (!trade.step()) {
        trade.reset();
        return;
      }
      const std::string userId = trade.columnText(0);
      const std::optional<std::string> sheetId = trade.columnOptText(1);
      std::optional<Json> cells;
      if (sheetId) cells = readJsonText(trade.columnTextView(2));
      trade.reset();
      if (!sheetId) return;
      if (!cells || !cells->is_object()) {
        // Rewriting the trade or dropping its row would lose what the user can still repair.
        debugLog("TradeStats", "Skipped trade " + tradeId + ": its data is not a JSON object");
        return;
      }
      statsFor(tradeId, userId, *sheetId, *cells, Put::now);
    });
  }

  void rebuildAll(const std::vector<std::string>& tradeIds) {
    flushHeld();
    const auto body = [&] {
      // A trade named twice gets the same row twice: once is enough, and a row batched but
      // not yet written must not be inserted again.
      std::unordered_set<std::string_view> seen;
      seen.reserve(tradeIds.size());
      for (const auto& tradeId : tradeIds) {
        if (!seen.insert(tradeId).second) continue;
        trade.bind(1, tradeId);
        if (!trade.step()) {
          trade.reset();
          continue;
        }
        const std::string userId = trade.columnText(0);
        const std::optional<std::string> sheetId = trade.columnOptText(1);
        const std::optional<SheetInfo>* info = sheetId ? &sheetInfo(*sheetId) : nullptr;
        if (!info || !*info) {
          trade.reset();
          continue;
        }
        const TemplateColumns& columns = columnsOf((*info)->templateId);
        // The cells the row reads go straight into places kept from trade to trade; a text
        // that reader does not take goes through the whole map.
        if (places.size() < columns.semantic.size()) places.resize(columns.semantic.size());
        found.assign(columns.semantic.size(), nullptr);
        const bool read = readJsonMembers(trade.columnTextView(2), [&](std::string_view key) -> Json* {
          const auto it = columns.placeOf.find(key);
          if (it == columns.placeOf.end()) return nullptr;
          found[it->second] = &places[it->second];
          return &places[it->second];
        });
        std::optional<Json> cells;
        if (!read) cells = readJsonText(trade.columnTextView(2));
        trade.reset();
        if (read) {
          writeStats(tradeId, userId, *sheetId, **info, SemanticCells(found, columns.semantic), Put::batched);
        } else if (cells && cells->is_object()) {
          writeStats(tradeId, userId, *sheetId, **info, SemanticCells(*cells, columns.semantic), Put::batched);
        } else {
          debugLog("TradeStats", "Skipped trade " + tradeId + ": its data is not a JSON object");
          continue;
        }
        if (bulk.size() >= kBulkRows) flushBulk();
      }
      flushBulk();
    };
    if (db.inTransaction()) {
      body();
    } else {
      db.transaction(body);
    }
  }

  // Rows go in with one plain multi-row insert, most of them new; when a row of the batch is
  // there already SQLite undoes the statement, and each row of the batch is compared and
  // rewritten only when it changes.
  void flushBulk() {
    if (bulk.empty()) return;
    try {
      tradeStatsDataTable().insertBatch(db, bulk.data(), bulk.size());
    } catch (const SqlError& e) {
      if ((e.code() & 0xff) != SQLITE_CONSTRAINT) throw;
      for (const auto& row : bulk) writeRow(row, false);
    }
    bulk.clear();
  }

  // A trade the caller has just rewritten: its row from the cells written, at once.
  void rewritten(const std::string& tradeId, const std::string& userId, const std::optional<std::string>& sheetId,
                 CellsRef cells) {
    flushHeld();
    if (!sheetId) return;
    statsFor(tradeId, userId, *sheetId, cells, Put::now);
  }

  // A trade the caller has just written: its row from the cells written, held for flushHeld().
  void hold(const std::string& tradeId, const std::string& userId, const std::optional<std::string>& sheetId,
            CellsRef cells) {
    if (!sheetId) return;
    if (!cells.is_object()) {
      debugLog("TradeStats", "Skipped trade " + tradeId + ": its data is not a JSON object");
      return;
    }
    statsFor(tradeId, userId, *sheetId, cells, Put::held);
  }

  // now: written at once; held: kept for flushHeld; batched: kept for flushBulk.
  enum class Put { now, held, batched };

  void statsFor(const std::string& tradeId, const std::string& userId, const std::string& sheetId,
                CellsRef cells, Put put) {
    const std::optional<SheetInfo>& info = sheetInfo(sheetId);
    if (!info) return;
    writeStats(tradeId, userId, sheetId, *info, SemanticCells(cells, columnsOf(info->templateId).semantic), put);
  }

  void writeStats(const std::string& tradeId, const std::string& userId, const std::string& sheetId,
                  const SheetInfo& sheet, const SemanticCells& semantic, Put put) {
    const SheetInfo* info = &sheet;
    TradeStatsValues values = readTradeStatsValues(semantic, RiskRule::resolved);
    values.asset = resolveCurrency(values.asset, info->instrumentType, info->defaultCurrency,
                                   [&]() -> std::optional<ConnectionCurrencyInfo> {
                                     if (!info->connectionId) return std::nullopt;
                                     return connectionInfo(*info->connectionId);
                                   });

    if (!hasAnyStatistic(values)) {
      tradeStatsDataTable().deleteWhere(db, "trade_id = ?", tradeId);
      return;
    }
    auto row = tradeStatsCompanion(tradeId, userId, sheetId, values, info->usePlannedRisk);
    if (put == Put::held) held.push_back(std::move(row));
    else if (put == Put::batched) bulk.push_back(std::move(row));
    else writeRow(row, false);
  }
};

TradeStatsRebuilder::TradeStatsRebuilder(Connection& db) : _run(std::make_unique<Run>(db)) {}
TradeStatsRebuilder::~TradeStatsRebuilder() = default;

void TradeStatsRebuilder::rebuild(const std::string& tradeId) {
  rebuildWith([&] { _run->rebuild(tradeId); });
}

void TradeStatsRebuilder::rebuildAll(const std::vector<std::string>& tradeIds) {
  try {
    rebuildWith([&] { _run->rebuildAll(tradeIds); });
  } catch (...) {
    _run->bulk.clear();
    throw;
  }
}

void TradeStatsRebuilder::rebuildRewritten(const std::string& tradeId, const std::string& userId,
                                           const std::optional<std::string>& sheetId, CellsRef cells) {
  if (!cellsReadBackAsGiven(cells)) return rebuild(tradeId);
  rebuildWith([&] { _run->rewritten(tradeId, userId, sheetId, cells); });
}

void TradeStatsRebuilder::holdWritten(const std::string& tradeId, const std::string& userId,
                                      const std::optional<std::string>& sheetId, CellsRef cells) {
  rebuildWith([&] { _run->hold(tradeId, userId, sheetId, cells); });
}

std::vector<std::pair<std::string, std::string>> TradeStatsRebuilder::flushWritten() {
  _run->flushHeld();
  return std::exchange(_run->heldFailures, {});
}

void TradeStatsRebuilder::dropWritten() {
  _run->held.clear();
  _run->heldFailures.clear();
}

template <class F>
void TradeStatsRebuilder::rebuildWith(F&& body) {
  try {
    body();
  } catch (...) {
    // A statement may have stopped half-way; the next trade starts from a clean state.
    _run->trade.reset();
    _run->sheet.reset();
    _run->columns.reset();
    _run->connection.reset();
    if (_run->write) _run->write->reset();
    if (_run->insert) _run->insert->reset();
    throw;
  }
}

void TradeStatsRebuilder::forgetReads() {
  _run->sheets.clear();
  _run->templateColumns.clear();
  _run->connections.clear();
}

void syncTradeStats(AppDatabase& database, const std::string& tradeId) {
  syncTradeStats(database.connection(), tradeId);
}

void syncTradeStats(Connection& db, const std::string& tradeId) { TradeStatsRebuilder(db).rebuild(tradeId); }

}  // namespace vp::db
