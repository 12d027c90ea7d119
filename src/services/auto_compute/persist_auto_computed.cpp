#include "services/auto_compute/persist_auto_computed.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/helpers/trade_aggregation.h"
#include "domain/compute/auto_compute_deps.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/push_scope_helper.h"

namespace vp {

namespace {

struct Rewritten {
  std::string tradeId;
  std::string userId;
};

}  // namespace

int persistAutoComputedColumns(const std::vector<std::string>& outputs, db::AppDatabase& db,
                               const std::set<std::string>& excludedFeeTypes, const std::string& sheetId,
                               double activeRisk) {
  std::vector<std::string> wanted;
  for (const auto& o : outputs)
    if (isAutoOutput(o) && std::find(wanted.begin(), wanted.end(), o) == wanted.end()) wanted.push_back(o);
  if (wanted.empty()) return 0;

  // Trades are read inside the transaction that writes them, so an edit committed
  // between the read and the write cannot be overwritten by a stale cell map.
  std::vector<Rewritten> rewritten = db.transaction([&] {
    std::vector<Rewritten> done;
    auto sheet = db.sheetsDao().getSheet(sheetId);
    if (!sheet) return done;
    const ColumnRefs columns = db::columnRefsOf(db.templateDao().getColumnsForTemplate(sheet->templateId));
    const auto typeToColumn = outputColumnsByType(columns);
    const bool anyColumn = std::any_of(wanted.begin(), wanted.end(),
                                       [&](const std::string& o) { return typeToColumn.count(o) > 0; });
    if (!anyColumn) return done;

    const int64_t now = nowSeconds();
    for (const auto& trade : db.tradesDao().getTradesForSheet(sheetId)) {
      auto cells = backfillForTrade(columns, excludedFeeTypes, wanted, typeToColumn, trade.data, activeRisk);
      if (!cells) continue;
      db::TradesCompanion update;
      update.id = trade.id;
      update.data = std::move(*cells);
      update.updatedAt = now;
      db.tradesDao().updateTrade(update);
      done.push_back({trade.id, trade.userId});
    }
    return done;
  });

  // One wake-up for the whole pass: only the last entry signals the pusher.
  for (size_t i = 0; i < rewritten.size(); ++i) {
    PushScopeHelper::enqueueWithNamespace(db, rewritten[i].tradeId, rewritten[i].userId, "upsert",
                                          i + 1 < rewritten.size());
  }
  return static_cast<int>(rewritten.size());
}

void backfillAfterImport(db::AppDatabase& db, const std::string& sheetId) {
  auto fail = [&](const std::string& error) {
    debugLog("backfillAfterImport", "sheet=" + sheetId + " failed: " + error);
  };
  try {
    persistAutoComputedColumns({"NET_RISK_RESULT", "PNL_NET", "PNL_GROSS", "TOTAL_FEE", "HOLDING_TIME"}, db, {},
                               sheetId, 0);
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("unknown error");
  }
}

}  // namespace vp
