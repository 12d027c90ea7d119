#include "state/providers/database_provider.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <mutex>

#include "domain/utils/log.h"
#include "services/app_paths.h"
#include "services/platform/worker_pool.h"

namespace vp::state {

const Provider<std::shared_ptr<db::AppDatabase>> databaseProvider(
    "databaseProvider", [](Ref& ref) {
      auto database = std::make_shared<db::AppDatabase>(
          [] { return std::filesystem::path(AppPaths::dbDirectory("vorn_plix")); });
      ref.onDispose([database] { database->close(); });
      return database;
    });

// Lets the worker's answer find the notifier only while it exists.
struct DatabaseOpenNotifier::Alive {
  std::mutex mutex;
  DatabaseOpenNotifier* notifier = nullptr;
};

DatabaseOpenNotifier::DatabaseOpenNotifier(std::shared_ptr<db::AppDatabase> database)
    : _alive(std::make_shared<Alive>()) {
  _alive->notifier = this;
  std::weak_ptr<Alive> alive = _alive;
  std::weak_ptr<db::AppDatabase> opened = database;
  auto deliver = [alive, opened](DatabaseOpenState next) {
    auto task = [alive, opened, next = std::move(next)] {
      auto a = alive.lock();
      if (!a) return;
      // Closed for the exit since (or before) the open ran: screens shown now would fail
      // on their first read, so it stays "opening".
      if (next.kind == DatabaseOpenState::Kind::open) {
        auto database = opened.lock();
        if (!database || !database->isOpen()) return;
      }
      std::lock_guard lock(a->mutex);
      if (a->notifier) a->notifier->setState(next);
    };
    if (auto* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    } else {
      task();
    }
  };
  // No SQL on the UI thread: the open (and creation or upgrade) runs on a worker.
  vp::workerPool().start([database, deliver] {
    DatabaseOpenState next;
    if (auto error = database->open()) {
      errorLog("Database", error->what());
      next.kind = DatabaseOpenState::Kind::failed;
      next.error = std::move(error);
    } else {
      next.kind = DatabaseOpenState::Kind::open;
    }
    deliver(std::move(next));
  });
}

DatabaseOpenNotifier::~DatabaseOpenNotifier() {
  std::lock_guard lock(_alive->mutex);
  _alive->notifier = nullptr;
}

const NotifierProvider<DatabaseOpenNotifier> databaseOpenStateProvider(
    "databaseOpenStateProvider", [](Ref& ref) {
      return std::make_shared<DatabaseOpenNotifier>(ref.read(databaseProvider));
    });

}  // namespace vp::state
