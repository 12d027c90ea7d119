#pragma once
// Re-runs a query's callback after each committed transaction that wrote one of its
// tables. Runs arriving while the callback is busy collapse into one more run. Delivery is
// synchronous on the committing thread; moving it to the UI thread is the caller's job.
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace vp::db {

class Connection;

class WatchQuery {
 public:
  // `db` must outlive the watch (or the watch must be stopped first).
  WatchQuery(Connection& db, std::set<std::string> tables, std::function<void()> rerun);
  ~WatchQuery();
  WatchQuery(const WatchQuery&) = delete;
  WatchQuery& operator=(const WatchQuery&) = delete;

  // No run starts after this returns; waits for a run on another thread to finish.
  void stop();
  int runCount() const;

 private:
  struct State;
  Connection* _db;
  int _listenerId = 0;
  std::shared_ptr<State> _state;
};

}  // namespace vp::db
