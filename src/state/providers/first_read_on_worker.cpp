#include "state/providers/first_read_on_worker.h"

#include <QCoreApplication>
#include <QThread>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"

namespace vp::state {

bool firstReadOnWorker(db::AppDatabase& db, const std::string& sheetId) {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread() &&
         db.tradesDao().sheetHasMoreTradesThan(sheetId, kMaxTradesReadInPlace);
}

}  // namespace vp::state
