/*
 * Turns change notices from a connection into callback runs, one at a time. The listener hands the
 * written table names to a shared State, which loops on the notifying thread until no change is
 * pending. stop() ends that loop, removes the listener and then waits on the run mutex.
 */
#include "data/database/watch_query.h"

#include <mutex>

#include "data/database/connection.h"
#include "domain/utils/log.h"

namespace vp::db {

struct WatchQuery::State {
  std::set<std::string> tables;
  std::function<void()> rerun;
  std::mutex flags;
  std::recursive_mutex running;  // held during a run; recursive so a run may stop its watch
  bool busy = false;
  bool pending = false;
  bool stopped = false;
  int runs = 0;

  void changed(const std::set<std::string>& written) {
    bool hit = false;
    for (const auto& t : written) hit = hit || tables.count(t) > 0;
    if (!hit) return;
    {
      std::lock_guard lock(flags);
      if (stopped) return;
      pending = true;
      if (busy) return;  // the run in progress goes round once more
      busy = true;
    }
    for (;;) {
      {
        std::lock_guard lock(flags);
        // busy is cleared under the same lock that saw no pending change, so a change arriving now
        // starts its own loop and is not lost.
        if (!pending || stopped) {
          busy = false;
          return;
        }
        // Cleared before the run, so a change that comes during the callback causes another round.
        pending = false;
        ++runs;
      }
      std::lock_guard run(running);
      try {
        rerun();
      } catch (const std::exception& e) {
        debugLog("Database", std::string("watch query failed: ") + e.what());
      }
    }
  }
};

WatchQuery::WatchQuery(Connection& db, std::set<std::string> tables, std::function<void()> rerun)
    : _db(&db), _state(std::make_shared<State>()) {
  _state->tables = std::move(tables);
  _state->rerun = std::move(rerun);
  // A weak pointer keeps the listener from prolonging the State's life.
  std::weak_ptr<State> weak = _state;
  _listenerId = db.addChangeListener([weak](const std::set<std::string>& written) {
    if (auto s = weak.lock()) s->changed(written);
  });
}

WatchQuery::~WatchQuery() { stop(); }

void WatchQuery::stop() {
  {
    std::lock_guard lock(_state->flags);
    if (_state->stopped) return;
    _state->stopped = true;
  }
  if (_db) _db->removeChangeListener(_listenerId);
  std::lock_guard wait(_state->running);
}

int WatchQuery::runCount() const {
  std::lock_guard lock(_state->flags);
  return _state->runs;
}

}  // namespace vp::db
