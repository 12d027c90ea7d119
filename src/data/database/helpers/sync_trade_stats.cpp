#include "data/database/helpers/sync_trade_stats.h"

#include "data/database/app_database.h"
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

template <class T>
Value<std::optional<T>> present(const std::optional<T>& v) {
  return Value<std::optional<T>>(std::in_place, v);
}

}  // namespace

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

void syncTradeStats(AppDatabase& database, const std::string& tradeId) {
  syncTradeStats(database.connection(), tradeId);
}

void syncTradeStats(Connection& db, const std::string& tradeId) {
  db.transaction([&] {
    Statement trade = db.prepare("SELECT user_id, sheet_id, data FROM trades WHERE id = ?");
    trade.bind(1, tradeId);
    if (!trade.step()) return;
    const std::string userId = trade.columnText(0);
    const std::optional<std::string> sheetId = trade.columnOptText(1);
    if (!sheetId) return;
    auto cells = parseJson(trade.columnText(2));
    trade.reset();
    if (!cells || !cells->is_object()) {
      // Rewriting the trade or dropping its row would lose what the user can still repair.
      debugLog("TradeStats", "Skipped trade " + tradeId + ": its data is not a JSON object");
      return;
    }

    Statement sheet = db.prepare(
        "SELECT template_id, broker_connection_id, instrument_type, default_currency, "
        "use_planned_risk FROM sheets WHERE id = ?");
    sheet.bind(1, *sheetId);
    if (!sheet.step()) return;
    const std::string templateId = sheet.columnText(0);
    const std::optional<std::string> connectionId = sheet.columnOptText(1);
    const std::optional<std::string> instrumentType = sheet.columnOptText(2);
    const std::optional<std::string> defaultCurrency = sheet.columnOptText(3);
    const bool usePlannedRisk = sheet.columnInt(4) != 0;
    sheet.reset();

    // Column order decides which of two columns of one type wins: the later one.
    ColumnRefs columns;
    Statement cols = db.prepare(
        "SELECT id, semantic_type FROM template_columns WHERE template_id = ? AND "
        "deleted_at IS NULL AND semantic_type IS NOT NULL ORDER BY sort_order, rowid");
    cols.bind(1, templateId);
    while (cols.step()) columns.push_back({cols.columnText(0), cols.columnText(1)});
    cols.reset();

    SemanticCells semantic(*cells, columns);
    TradeStatsValues values = readTradeStatsValues(semantic, RiskRule::resolved);
    values.asset = resolveCurrency(values.asset, instrumentType, defaultCurrency,
                                   [&]() -> std::optional<ConnectionCurrencyInfo> {
                                     if (!connectionId) return std::nullopt;
                                     Statement conn = db.prepare(
                                         "SELECT broker_type, import_settings FROM "
                                         "broker_connections WHERE id = ?");
                                     conn.bind(1, *connectionId);
                                     if (!conn.step()) return std::nullopt;
                                     ConnectionCurrencyInfo info{conn.columnText(0),
                                                                 conn.columnOptText(1)};
                                     conn.reset();
                                     return info;
                                   });

    if (!hasAnyStatistic(values)) {
      tradeStatsDataTable().deleteWhere(db, "trade_id = ?", tradeId);
      return;
    }
    tradeStatsDataTable().upsert(
        db, tradeStatsCompanion(tradeId, userId, sheetId, values, usePlannedRisk));
  });
}

}  // namespace vp::db
