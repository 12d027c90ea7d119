/*
 * Soft-deletes one trade together with its statistics, screenshots and fills. Everything runs in
 * one transaction, so an exception in a later step also undoes the stamps already written to the
 * trade.
 */
#include "data/database/daos/trades_dao.h"

#include "data/database/app_database.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "domain/utils/time_utils.h"

namespace vp::db {

void TradesDao::softDeleteTrade(const std::string& tradeId) {
  // Read once, so the trade's deleted_at and updated_at are equal.
  const int64_t now = nowSeconds();
  _db.transaction([&] {
    Connection& db = _db.connection();
    db.run("UPDATE trades SET deleted_at = ?, updated_at = ? WHERE id = ?", now, now, tradeId);
    // Screenshots and fills deleted earlier keep their own stamps.
    _db.statsDao().deleteStatsForTrade(tradeId);
    _db.tradeImagesDao().softDeleteImagesForTrade(tradeId);
    _db.tradeFillsDao().softDeleteFillsForTrade(tradeId);
  });
}

}  // namespace vp::db
