#include "state/providers/first_read_on_worker.h"

#include <QCoreApplication>
#include <QThread>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"

namespace vp::state {

namespace {
// Sheets up to this many trades are read where the stream starts.
constexpr int64_t kMaxTradesReadInPlace = 2000;
}  // namespace

bool firstReadOnWorker(db::AppDatabase& db, const std::string& sheetId) {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread() &&
         db.tradesDao().sheetHasMoreTradesThan(sheetId, kMaxTradesReadInPlace);
}

}  // namespace vp::state
