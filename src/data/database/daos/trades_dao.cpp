#include "data/database/daos/trades_dao.h"

#include "data/database/app_database.h"
#include "domain/utils/time_utils.h"

namespace vp::db {

void TradesDao::softDeleteTrade(const std::string& tradeId) {
  const int64_t now = nowSeconds();
  _db.transaction([&] {
    Connection& db = _db.connection();
    db.run("UPDATE trades SET deleted_at = ?, updated_at = ? WHERE id = ?", now, now, tradeId);
    db.run("DELETE FROM trade_stats_data WHERE trade_id = ?", tradeId);
    db.run("UPDATE trade_images SET deleted_at = ? WHERE trade_id = ?", now, tradeId);
    db.run("UPDATE trade_fills SET deleted_at = ?, updated_at = ? WHERE trade_id = ?", now, now,
           tradeId);
  });
}

}  // namespace vp::db
